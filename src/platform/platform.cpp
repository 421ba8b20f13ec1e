/*
 * Settles where a player's data, settings and log live, opens them and ties the driving bindings
 * to the stored preferences. The other openers end in openUserDirs, which makes the folders, moves
 * old files over, points the log at its file, opens the preferences and last reads the bindings
 * from them, so each step finds the one before it done. From then on a scene system saves the
 * preferences at the end of a frame that changed them.
 */
#include "platform/platform.h"

#include <cstdlib>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace tv {

namespace {
namespace fs = std::filesystem;

// $VAR/tarvock, else ~/HOMEPART/tarvock, else beside the working folder.
fs::path xdgDir(const char* var, const char* homePart, const char* fallback) {
    // An empty variable counts as unset; joined as it is, it would give the relative path
    // "tarvock".
    if (const char* x = std::getenv(var); x && *x) return fs::path(x) / "tarvock";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / homePart / "tarvock";
    return fs::current_path() / fallback;
}

void makeFolder(const fs::path& dir, const char* what) {
    // With an error_code nothing is thrown: a failure is logged and the start goes on. A folder
    // that already exists is no error.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        Log::error(std::string("cannot create ") + what + " folder " + dir.string() + ": " +
                   ec.message());
}

// Moves a file an earlier version left at `from` to `to`, once. A file already at `to` wins
// and the old one stays where it is; across file systems it is copied, then removed.
void moveOnce(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return;
    if (fs::exists(to, ec)) {
        Log::warning("kept " + from.string() + ": " + to.string() + " is in use");
        return;
    }
    fs::rename(from, to, ec);
    // A rename cannot cross file systems, so a failed one falls back to copying.
    if (ec) {
        ec.clear();
        // The sizes are compared so that a short copy never costs the original, which is removed
        // only after this check.
        if (!fs::copy_file(from, to, ec) || ec ||
            fs::file_size(from, ec) != fs::file_size(to, ec)) {
            // Logged before the remove below, which reuses ec. When only the sizes differ, ec is
            // clear and no reason is added.
            Log::error("cannot move " + from.string() + " to " + to.string() +
                       (ec ? ": " + ec.message() : std::string()));
            // With the partial copy gone, the next launch finds the target free and tries again.
            fs::remove(to, ec);
            return;
        }
        fs::remove(from, ec);
    }
    Log::info("moved " + from.string() + " to " + to.string());
}
}  // namespace

std::filesystem::path Platform::defaultDataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share", "tarvock-data");
}

Platform::UserDirs Platform::defaultUserDirs() {
    return {defaultDataDir(), xdgDir("XDG_CONFIG_HOME", ".config", "tarvock-data"),
            xdgDir("XDG_STATE_HOME", ".local/state", "tarvock-data")};
}

void Platform::openDataDir(const std::filesystem::path& dir) {
    openUserDirs({dir, dir, dir});
}

void Platform::openUserDirsFor(const std::string& dataDirOption) {
    if (dataDirOption.empty())
        openUserDirs(defaultUserDirs());
    else
        openDataDir(dataDirOption);
}

void Platform::openUserDirs(const UserDirs& dirs) {
    dataDir = dirs.data;
    configDir = dirs.config;
    stateDir = dirs.state;
    // The preferences are still read here, so stored settings and bindings apply.
    if (files::writesDisabledFor(dataDir)) {  // a game that saves nothing leaves no log either
        prefs.open(configDir / "prefs.txt");
        loadBindings();
        return;
    }
    makeFolder(dataDir, "data");
    makeFolder(configDir, "settings");
    makeFolder(stateDir, "log");
    // The log first, so the moves of the settings are in it.
    const bool oldLog = stateDir != dataDir;
    // With one folder for everything, source and target are the same file, and moveOnce would warn
    // that it is in use.
    if (oldLog) moveOnce(dataDir / "tarvock.log", stateDir / "tarvock.log");
    Log::setFile(stateDir / "tarvock.log");
    // Must come before prefs.open, which would otherwise find no file and start from defaults.
    if (configDir != dataDir) moveOnce(dataDir / "prefs.txt", configDir / "prefs.txt");
    prefs.open(configDir / "prefs.txt");
    loadBindings();
    Log::info("game data: " + resources.root().string());
}

void Platform::loadBindings() {
    input.bindings = prefs.HasKey(kBindingsKey) ? bindingsFromText(prefs.GetString(kBindingsKey))
                                                : defaultBindings();
}

void Platform::storeBindings() {
    // Only changes the value in memory; the file is written by the next Save.
    prefs.SetString(kBindingsKey, bindingsText(input.bindings));
}

namespace {
class PrefsFlush : public SceneSystem {
  public:
    void endFrame(Scene& s) override {
        auto& p = s.platform().prefs;
        // After a failed Save the store stays dirty, so it is tried again at the end of each
        // frame.
        if (p.dirty()) p.Save();
    }
};
}  // namespace

void installPlatformSystems(Scene& scene) {
    scene.emplaceSystem<PrefsFlush>();
    if (!scene.system<AudioSystem>()) scene.emplaceSystem<AudioSystem>();
}

}  // namespace tv
