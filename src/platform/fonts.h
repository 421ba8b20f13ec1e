#pragma once
// The UI face: DejaVu Sans Bold where Debian puts it, else a bold sans (DejaVu first) found
// through fontconfig.
#include <optional>
#include <string>
#include <vector>

namespace tv::fonts {

struct Face {
    std::string file;    // a TrueType or OpenType file (ImGui reads it with stb_truetype)
    std::string family;  // "DejaVu Sans"
    bool bold = false;
    bool preferred = false;  // DejaVu Sans, bold
};

// The machine's fonts (`folders` empty), or only the fonts in `folders` (tests). Without any
// usable face: nullopt, and `err` says what to install.
std::optional<Face> findUiFace(std::string& err, const std::vector<std::string>& folders = {});

}  // namespace tv::fonts
