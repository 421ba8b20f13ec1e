/*
 * Holds the table of quality levels and picks one from the name of the graphics renderer.
 * setRenderer stores the name, gets an index from suggestedLevel and passes it to SetQualityLevel,
 * which clamps it to the table. current clamps again on reading, so a table that shrinks later
 * still gives a valid entry.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/platform.h"

namespace tv {

std::vector<QualityLevel> defaultQualityLevels() {
    // The two cheap levels leave shadows out entirely: on a phone or a software rasteriser
    // the shadow pass alone costs as much as the city.
    return {
        {"Very Low", 0.5f, 0, 0.25f, 250},
        {"Low", 0.75f, 0, 0.5f, 350},
        {"Medium", 1.0f, 1024, 0.75f, 500},
        {"High", 1.0f, 2048, 1.0f, 800},
    };
}

std::vector<std::string> QualitySettings::names() const {
    std::vector<std::string> out;
    out.reserve(levels.size());
    for (auto& l : levels) out.push_back(l.name);
    return out;
}

const QualityLevel& QualitySettings::current() const {
    // Static because the function returns a reference, which must outlive the call when the table
    // is empty.
    static const QualityLevel none{"Default"};
    if (levels.empty()) return none;
    return levels[static_cast<std::size_t>(std::clamp(level, 0, count() - 1))];
}

void QualitySettings::SetQualityLevel(int l) {
    level = levels.empty() ? 0 : std::clamp(l, 0, count() - 1);
}

void QualitySettings::setRenderer(std::string name) {
    rendererName = std::move(name);
    SetQualityLevel(suggestedLevel(rendererName, count()));
}

// Matches lower-case words anywhere in the name. With four levels a name containing "llvmpipe"
// gives 0, one containing "intel" gives 4 / 2 = 2 and an unlisted one gives 3. Software words are
// tried first, so they win when a name holds both kinds.
int QualitySettings::suggestedLevel(std::string_view rendererName, int levelCount) {
    if (levelCount <= 0) return 0;
    std::string n(rendererName);
    std::transform(n.begin(), n.end(), n.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto has = [&](std::string_view w) { return n.find(w) != std::string::npos; };
    if (n.empty()) return 0;
    static constexpr std::array software{
        "llvmpipe", "softpipe",    "swrast", "swiftshader", "software rasterizer",
        "lavapipe", "basic render"};
    for (auto* w : software)
        if (has(w)) return 0;
    static constexpr std::array integrated{"intel", "mali", "adreno",          "powervr", "vivante",
                                           "v3d",   "vc4",  "radeon graphics", "apple m"};
    for (auto* w : integrated)
        if (has(w)) return levelCount / 2;
    return levelCount - 1;
}

}  // namespace tv
