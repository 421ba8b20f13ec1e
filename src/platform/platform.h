#pragma once
// Everything the game reaches of the machine, gathered in one place per run.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/resources.h"

namespace tv {

struct QualitySettings {
    std::vector<std::string> names{"Very Low", "Low", "Medium", "High"};
    int level = 0;
    int GetQualityLevel() const { return level; }
    void SetQualityLevel(int l) {
        if (l < 0) l = 0;
        if (l >= static_cast<int>(names.size())) l = static_cast<int>(names.size()) - 1;
        level = l;
    }
};

struct Screen {
    int width = 1280, height = 720;
    bool fullScreen = false;
    void SetResolution(int w, int h, bool fs) {
        width = w;
        height = h;
        fullScreen = fs;
    }
};

struct Platform {
    // The persistent data directory (saves, preferences, screenshots, log).
    std::filesystem::path dataDir;
    Preferences prefs;
    Input input;
    Resources resources;
    QualitySettings quality;
    Screen screen;
    float listenerVolume = 1;  // global listener volume
    bool headless = true;
    bool devBuild = false;
    std::string persistentDataPath() const { return dataDir.string(); }

    // Opens preferences and the log file under dataDir.
    void openDataDir(const std::filesystem::path& dir);
    // $XDG_DATA_HOME/tarvock, else ~/.local/share/tarvock.
    static std::filesystem::path defaultDataDir();
};

// Flushes preferences once per frame when they changed.
class Scene;
void installPlatformSystems(Scene& scene);

}  // namespace tv
