#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>

namespace tv::fonts {
namespace {

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The best match for `query` in `cfg`, if it names a file that is there.
std::optional<Face> match(FcConfig* cfg, const char* query) {
    Pattern pat(FcNameParse(reinterpret_cast<const FcChar8*>(query)));
    if (!pat) return std::nullopt;
    FcConfigSubstitute(cfg, pat.get(), FcMatchPattern);
    FcDefaultSubstitute(pat.get());
    FcResult res = FcResultNoMatch;
    Pattern found(FcFontMatch(cfg, pat.get(), &res));
    if (!found || res != FcResultMatch) return std::nullopt;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int weight = 0;
    if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(reinterpret_cast<const char*>(file), ec))
        return std::nullopt;
    Face f;
    f.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(found.get(), FC_FAMILY, 0, &family) == FcResultMatch && family)
        f.family = reinterpret_cast<const char*>(family);
    if (FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &weight) == FcResultMatch)
        f.bold = weight >= FC_WEIGHT_BOLD;
    // Only TrueType and OpenType outlines draw (ImGui reads them with stb_truetype).
    const auto ext = std::filesystem::path(f.file).extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".TTF" && ext != ".OTF") return std::nullopt;
    f.preferred = f.bold && f.family == "DejaVu Sans";
    return f;
}

std::optional<Face> lookUp(std::string& err, const std::vector<std::string>& folders);

}  // namespace

std::optional<Face> findUiFace(std::string& err, const std::vector<std::string>& folders) {
    if (folders.empty()) {
        // Debian's DejaVu Sans Bold where fonts-dejavu-core puts it needs no lookup (and keeps
        // fontconfig out of the GL processes the leak checker watches: its thread tracer
        // crashes at exit once fontconfig has run beside Mesa's threads).
        static const char* kDebianDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
        std::error_code ec;
        if (std::filesystem::is_regular_file(kDebianDejaVu, ec))
            return Face{kDebianDejaVu, "DejaVu Sans", true, true};
        // Once per process: the answer does not change while the game runs.
        static std::string firstErr;
        static const std::optional<Face> first = lookUp(firstErr, folders);
        err = firstErr;
        return first;
    }
    return lookUp(err, folders);
}

namespace {
std::optional<Face> lookUp(std::string& err, const std::vector<std::string>& folders) {
    // A configuration of our own, let go after the lookup: fontconfig's process-wide one
    // keeps allocations that are never freed.
    std::unique_ptr<FcConfig, ConfigDeleter> own;
    if (folders.empty()) {
        own.reset(FcInitLoadConfigAndFonts());
    } else {
        own.reset(FcConfigCreate());
        if (own)
            for (const auto& dir : folders)
                FcConfigAppFontAddDir(own.get(), reinterpret_cast<const FcChar8*>(dir.c_str()));
    }
    FcConfig* cfg = own.get();
    if (!cfg) {
        err = "fontconfig did not start";
        return std::nullopt;
    }
    // DejaVu first, then any bold sans, then any sans at all.
    std::optional<Face> best;
    for (const char* q : {"DejaVu Sans:bold", "sans-serif:bold", "sans-serif"}) {
        auto f = match(cfg, q);
        if (!f) continue;
        if (f->preferred) return f;
        if (!best || (f->bold && !best->bold)) best = f;
    }
    own.reset();
    if (folders.empty()) FcFini();  // nothing of fontconfig stays loaded in the game
    if (!best)
        err =
            "no usable font found through fontconfig (install fonts-dejavu-core, or any "
            "TrueType sans font)";
    return best;
}

}  // namespace

}  // namespace tv::fonts
