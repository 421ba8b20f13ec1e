/*
 * Encodes RGB images as PNG bytes in memory and loads image files as RGB through the stb
 * libraries.
 */
#include "platform/render_backend.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace tv {

namespace {
void appendBytes(void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}
}  // namespace

std::vector<std::uint8_t> encodePng(const RgbImage& img) {
    std::vector<std::uint8_t> out;
    // The encoder trusts the dimensions, so a pixel count that does not match would make it read
    // past the buffer; 2 x 2 needs 12 bytes.
    if (img.width <= 0 || img.height <= 0 ||
        img.pixels.size() != std::size_t(img.width) * img.height * 3)
        return out;
    if (!stbi_write_png_to_func(appendBytes, &out, img.width, img.height, 3, img.pixels.data(),
                                img.width * 3))
        out.clear();
    return out;
}

bool loadPng(const std::string& path, RgbImage& out) {
    int w = 0, h = 0, n = 0;
    // The final 3 asks for RGB whatever channels the file has, hence the size computed below.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!data) return false;
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + std::size_t(w) * h * 3);
    stbi_image_free(data);
    return true;
}

}  // namespace tv
