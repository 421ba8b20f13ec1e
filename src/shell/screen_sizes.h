#pragma once
// Full-screen resolution of each quality level (the options screen's table).
namespace tv {

struct ScreenSize {
    int width, height;
    bool operator==(const ScreenSize&) const = default;
};

constexpr ScreenSize resolutionForQuality(int level) {
    switch (level) {
        case 0:
            return {640, 360};
        case 1:
            return {800, 450};
        case 2:
            return {900, 506};  // 506, not 507: the height stays even
        default:
            return {1280, 720};
    }
}

}  // namespace tv
