// Where a player's files go: saves in the data folder, settings and the log in their own
// folders, files of an earlier version moved over once and never lost; and where the game
// finds its own data, installed or in a build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/prefs.h"
#include "platform/resources.h"
#include "test_support.h"

using namespace tv;
namespace fs = std::filesystem;

namespace {

void writePrefs(const fs::path& file, int quality) {
    Preferences p;
    p.open(file);
    p.SetInt("quality", quality);
    ASSERT_TRUE(p.Save());
}

TEST(UserDirs, AnEarlierVersionsSettingsAndLogMoveOnceAndAreNeverOverwritten) {
    tvtest::TempDir dir;
    const Platform::UserDirs dirs{dir.path() / "data", dir.path() / "config", dir.path() / "state"};
    fs::create_directories(dirs.data);
    writePrefs(dirs.data / "prefs.txt", 2);
    std::ofstream(dirs.data / "tarvock.log") << "an earlier launch\n";
    std::ofstream(dirs.data / "Tarvock.garbage") << "progress";
    {
        Platform p;
        p.openUserDirs(dirs);
        EXPECT_EQ(p.prefs.GetInt("quality"), 2) << "the settings came along";
        p.prefs.SetInt("quality", 3);
        ASSERT_TRUE(p.prefs.Save());
        Log::setFile({});
    }
    EXPECT_FALSE(fs::exists(dirs.data / "prefs.txt"));
    EXPECT_FALSE(fs::exists(dirs.data / "tarvock.log"));
    EXPECT_EQ(files::readText(dirs.data / "Tarvock.garbage"), "progress") << "saves stay";
    const auto log = files::readText(dirs.state / "tarvock.log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->rfind("an earlier launch\n", 0), 0u) << "the old log goes on";

    // An older copy of the game run once more writes its settings in the old place: the new
    // place keeps its own, and the old file is left where it is.
    writePrefs(dirs.data / "prefs.txt", 1);
    {
        Platform p;
        p.openUserDirs(dirs);
        EXPECT_EQ(p.prefs.GetInt("quality"), 3);
        Log::setFile({});
    }
    Preferences old;
    old.open(dirs.data / "prefs.txt");
    EXPECT_EQ(old.GetInt("quality"), 1) << "never lost";
}

// The game run as a player runs it: no --data-dir, only the usual environment.
TEST(UserDirs, TheGameKeepsSavesSettingsAndTheLogInTheUsualFolders) {
    tvtest::TempDir dir;
    struct Var {
        const char* name;
        fs::path value;
    } vars[] = {{"XDG_DATA_HOME", dir.path() / "share"},
                {"XDG_CONFIG_HOME", dir.path() / "config"},
                {"XDG_STATE_HOME", dir.path() / "state"}};
    for (const Var& v : vars) setenv(v.name, v.value.c_str(), 1);
    // Past the loading panel: the main menu stores its first settings.
    const auto r = tvtest::runTarvock("--headless --frames 200");
    for (const Var& v : vars) unsetenv(v.name);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.path() / "share/tarvock/Tarvock.garbage")) << r.out;
    EXPECT_TRUE(fs::exists(dir.path() / "config/tarvock/prefs.txt")) << r.out;
    EXPECT_TRUE(fs::exists(dir.path() / "state/tarvock/tarvock.log")) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "share/tarvock/prefs.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "share/tarvock/tarvock.log"));
}

TEST(GameData, AnInstalledProgramFindsItsShareFolderBeforeAnyBuildTree) {
    tvtest::TempDir dir;
    const fs::path& t = dir.path();
    auto data = [](const fs::path& root) { fs::create_directories(root / "Data"); };
    data(t / "tree/data");
    data(t / "tree/prefix/share/tarvock");
    fs::create_directories(t / "tree/prefix/bin");
    fs::create_directories(t / "tree/build/release");
    fs::create_directories(t / "elsewhere/bin");
    const struct {
        fs::path exe;
        std::optional<fs::path> root;
    } cases[] = {
        {t / "tree/prefix/bin/tarvock", t / "tree/prefix/share/tarvock"},
        {t / "tree/build/release/tarvock", t / "tree/data"},
        {t / "elsewhere/bin/tarvock", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Resources::rootFor(c.exe), c.root) << c.exe;
}

}  // namespace
