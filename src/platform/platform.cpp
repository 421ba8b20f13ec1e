#include "platform/platform.h"

#include <cstdlib>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace tv {

std::filesystem::path Platform::defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "tarvock";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local" / "share" / "tarvock";
    return std::filesystem::current_path() / "tarvock-data";
}

void Platform::openDataDir(const std::filesystem::path& dir) {
    dataDir = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) Log::error("cannot create data folder " + dir.string() + ": " + ec.message());
    Log::setFile(dir / "tarvock.log");
    prefs.open(dir / "prefs.txt");
}

namespace {
class PrefsFlush : public SceneSystem {
public:
    void endFrame(Scene& s) override {
        auto& p = s.platform().prefs;
        if (p.dirty()) p.Save();
    }
};
}  // namespace

void installPlatformSystems(Scene& scene) {
    scene.emplaceSystem<PrefsFlush>();
    if (!scene.system<AudioSystem>()) scene.emplaceSystem<AudioSystem>();
}

}  // namespace tv
