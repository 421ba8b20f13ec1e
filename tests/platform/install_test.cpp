// `cmake --install` lays out a prefix from which the installed game starts with its own data.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs a command with its output thrown away and returns its exit code, or -1 when it did not exit
// normally, for instance when a signal ended it. A crash therefore cannot pass for the 0 the
// callers expect.
int shell(const std::string& cmd) {
    const int status = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Install, TheInstalledGameStartsFromItsShareFolder) {
    tvtest::TempDir dir;
    const fs::path prefix = dir.path() / "usr";
    ASSERT_EQ(shell(std::string(TARVOCK_CMAKE_COMMAND) +
                    " --install " TARVOCK_BINARY_DIR " --prefix '" + prefix.string() + "'"),
              0);
    for (const char* f : {"bin/tarvock", "share/tarvock/services.json",
                          "share/applications/com.tarvock.game.desktop",
                          "share/metainfo/com.tarvock.game.metainfo.xml",
                          "share/icons/hicolor/48x48/apps/com.tarvock.game.png",
                          "share/icons/hicolor/256x256/apps/com.tarvock.game.png",
                          "share/icons/hicolor/scalable/apps/com.tarvock.game.svg"})
        EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f;

    // With no data folder named, the installed program reads its own copy (the log says which).
    const fs::path home = dir.path() / "home";
    // The variable is removed because an inherited value would name another data folder and the
    // installed copy would go untested. The frame limit makes the run end by itself, and the data
    // folder inside the temporary one is where the log is read from.
    const std::string run = "env -u TARVOCK_DATA_DIR '" + (prefix / "bin/tarvock").string() +
                            "' --headless --frames 30 --data-dir '" + home.string() + "'";
    ASSERT_EQ(shell(run), 0);
    const auto log = tv::files::readText(home / "tarvock.log");
    ASSERT_TRUE(log);
    // A clean exit alone would not prove which data was used, so the logged path must be the one
    // under this prefix.
    EXPECT_NE(log->find("game data: " + (prefix / "share/tarvock").string()), std::string::npos)
        << *log;
    EXPECT_EQ(log->find("resources: no folder"), std::string::npos) << *log;
}

}  // namespace
