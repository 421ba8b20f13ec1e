#pragma once
// Everything the game reaches of the machine, gathered in one place per run.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/resources.h"

namespace tv {

// One engine quality level and what it costs to draw a frame at it.
struct QualityLevel {
    std::string name;
    float renderScale = 1;     // share of the screen resolution the 3D view is drawn at
    int shadowMapSize = 0;     // (texels per side) 0 draws no shadows
    float particleScale = 1;   // share of every emitter's particles that is emitted
    float drawDistance = 600;  // (m) far plane; nothing beyond it is drawn
};

// Four levels, cheapest first.
std::vector<QualityLevel> defaultQualityLevels();

struct QualitySettings {
    std::vector<QualityLevel> levels = defaultQualityLevels();
    int level = 0;
    // Name of the GL renderer the desktop backend found ("llvmpipe (LLVM 15.0.6, 256 bits)");
    // empty headless.
    std::string rendererName;

    int count() const { return static_cast<int>(levels.size()); }
    std::vector<std::string> names() const;
    const QualityLevel& current() const;
    int GetQualityLevel() const { return level; }
    // Clamped to the levels.
    void SetQualityLevel(int l);
    // One step; nothing happens at the top or the bottom.
    void IncreaseLevel() { SetQualityLevel(level + 1); }
    void DecreaseLevel() { SetQualityLevel(level - 1); }

    // The desktop backend calls this once its context exists: the level starts where the
    // renderer suggests. A stored setting, applied later by the shell, wins over it.
    void setRenderer(std::string name);
    // Software rasterisers get the lowest level, integrated chips the middle, others the top.
    static int suggestedLevel(std::string_view rendererName, int levelCount);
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
    // Set by the game's Quit; the frame loop ends after the frame that asked.
    bool quitRequested = false;
    void Quit() { quitRequested = true; }
    // The driving bindings kept with the settings (key "bindings"); without it, the defaults.
    static constexpr const char* kBindingsKey = "bindings";
    void loadBindings();
    void storeBindings();
    std::string persistentDataPath() const { return dataDir.string(); }

    // Where a player's files live: saves (and the service's and screenshots' folders) under
    // `data`, settings (prefs.txt) under `config`, the log (tarvock.log) under `state`.
    struct UserDirs {
        std::filesystem::path data, config, state;
    };
    std::filesystem::path configDir, stateDir;

    // Everything in one folder (--data-dir, tests).
    void openDataDir(const std::filesystem::path& dir);
    // Opens the three folders. Settings and a log that an earlier version kept in the data
    // folder are moved to their own folders once; a file is never overwritten or lost.
    void openUserDirs(const UserDirs& dirs);
    // --data-dir DIR when given, else the usual folders.
    void openUserDirsFor(const std::string& dataDirOption);
    // $XDG_DATA_HOME/tarvock, else ~/.local/share/tarvock.
    static std::filesystem::path defaultDataDir();
    // data as above; config $XDG_CONFIG_HOME/tarvock (~/.config/tarvock); state
    // $XDG_STATE_HOME/tarvock (~/.local/state/tarvock).
    static UserDirs defaultUserDirs();
};

// Flushes preferences once per frame when they changed.
class Scene;
void installPlatformSystems(Scene& scene);

}  // namespace tv
