// A save that cannot be written (full storage, no permission) must leave the old file as it
// was, keep the progress in memory for the next save, and say so in one log line.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>

#include "content/level.h"
#include "platform/files.h"
#include "shell/GameMonitor.h"
#include "shell/saveSystem.h"
#include "test_support.h"

namespace tv {
namespace {

constexpr const char* kWriteFailed = "save: cannot write";

std::optional<garbage> fileRecord(const std::filesystem::path& dir) {
    auto bytes = files::readAll(saveSystem::savePath(dir));
    if (!bytes) return std::nullopt;
    return decodeGarbage(*bytes);
}

bool tempLeft(const std::filesystem::path& dir) {
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".tmp") return true;
    return false;
}

// Fails only the writes of the save file, so the preferences flushed at frame end still work.
struct SaveFault {
    SaveFault(std::filesystem::path dir, std::string reason) : dir_(std::move(dir)) {
        files::setWriteFault(dir_, [reason](const std::filesystem::path& p) {
            return p.filename() == saveSystem::kFileName ? reason : std::string();
        });
    }
    ~SaveFault() { files::setWriteFault(dir_, nullptr); }
    std::filesystem::path dir_;
};

TEST(SaveFaults, FailedWritesKeepTheOldFileAndTheProgressWithOneLineEach) {
    for (const char* reason : {"No space left on device", "Permission denied"}) {
        SCOPED_TRACE(reason);
        tvtest::World w;
        const auto pool = startingPool().pool;
        const garbage stored{2500, 20, std::vector<int32_t>(pool.begin(), pool.end()), 21};
        ASSERT_TRUE(saveSystem::saveData(stored, w.dir.path()));
        const auto before = files::readAll(saveSystem::savePath(w.dir.path()));
        GameLevel L = buildGameLevel(*w.scene);
        GameMonitor& gm = *L.shell.gameMonitor;
        w.run(2.2f);
        ASSERT_EQ(gm.highScore, 2500);

        LogCapture log;
        {
            SaveFault fault(w.dir.path(), reason);
            // The player reaches 25 vehicles: vehicle 10 joins the pool and the shell saves.
            gm.maxVehReached = 25;
            gm.checkAchievments();
            ASSERT_EQ(std::count(gm.rdmveh.begin(), gm.rdmveh.end(), 10), 1);
            gm.highScore = 4000;
            gm.saveGarbage();
            w.frames(2);
            EXPECT_EQ(log.count(kWriteFailed), 2) << "one line per failed save";
            EXPECT_EQ(log.count(reason), 2);
            EXPECT_EQ(files::readAll(saveSystem::savePath(w.dir.path())), before);
            EXPECT_FALSE(tempLeft(w.dir.path()));
            EXPECT_EQ(gm.highScore, 4000);
            EXPECT_EQ(gm.maxVehReached, 25);
        }
        // Room again: the next save writes everything kept in memory.
        gm.saveGarbage();
        auto rec = fileRecord(w.dir.path());
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->highScore, 4000);
        EXPECT_EQ(rec->maxVehs, 25);
        EXPECT_EQ(*rec->rdmvehUpdated, std::vector<int32_t>(gm.rdmveh.begin(), gm.rdmveh.end()));
        EXPECT_EQ(log.count(kWriteFailed), 2);
    }
}

TEST(SaveFaults, FirstLaunchOnAFullDiskPlaysOnAndWritesAtTheFirstChance) {
    tvtest::World w;
    LogCapture log;
    std::optional<GameLevel> L;
    {
        SaveFault fault(w.dir.path(), "No space left on device");
        L = buildGameLevel(*w.scene);
        w.run(2.2f);
        EXPECT_EQ(log.count(kWriteFailed), 1);
        EXPECT_FALSE(std::filesystem::exists(saveSystem::savePath(w.dir.path())));
    }
    GameMonitor& gm = *L->shell.gameMonitor;
    EXPECT_EQ(gm.theDevider, 21) << "the first divider stays in memory";
    EXPECT_TRUE(gm.mainMenu->activeSelf());
    gm.saveGarbage();
    auto rec = fileRecord(w.dir.path());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->theDeviderUpdated, 21);
}

// Storage that runs out in the middle of the file: the file-size limit cuts the write short
// after the temporary file was opened and partly written.
TEST(SaveFaults, WriteCutShortHalfwayLeavesTheOldFileAndNoTemporary) {
    tvtest::TempDir dir;
    const garbage old{100, 10, std::vector<int32_t>{1, 2, 3}, 2};
    ASSERT_TRUE(saveSystem::saveData(old, dir.path()));
    const auto before = files::readAll(saveSystem::savePath(dir.path()));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        LogCapture log;
        const garbage big{900, 40, std::vector<int32_t>(4000, 7), 1};
        int bad = 0;
        if (saveSystem::saveData(big, dir.path())) bad |= 1;
        if (log.count(kWriteFailed) != 1 || !log.contains("File too large")) bad |= 2;
        ::_exit(bad);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "no file-size limit here";
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the save reported success";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "not one line naming the reason";
    EXPECT_EQ(files::readAll(saveSystem::savePath(dir.path())), before);
    EXPECT_FALSE(tempLeft(dir.path()));
}

// A data folder the game may not write into, for real: the open of the temporary file fails.
// Root ignores the folder's mode, so there the attempt runs in a child without root's rights.
TEST(SaveFaults, ReadOnlyDataFolderRefusesTheWriteAndKeepsTheOldFile) {
    tvtest::TempDir dir;
    const garbage old{100, 10, std::vector<int32_t>{1, 2, 3}, 2};
    ASSERT_TRUE(saveSystem::saveData(old, dir.path()));
    const auto before = files::readAll(saveSystem::savePath(dir.path()));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

    // 0 when the save failed with one line naming the reason; bits say what went wrong.
    auto attempt = [&] {
        LogCapture log;
        const garbage next{900, 40, std::vector<int32_t>{4, 5}, 1};
        int bad = 0;
        if (saveSystem::saveData(next, dir.path())) bad |= 1;
        if (log.count(kWriteFailed) != 1) bad |= 2;
        if (!log.contains("Permission denied")) bad |= 4;
        return bad;
    };
    int bad = 0;
    if (::geteuid() != 0) {
        bad = attempt();
    } else {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const gid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(100);
            ::_exit(attempt());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100) {
            ::chmod(dir.path().c_str(), 0755);
            GTEST_SKIP() << "running as root and cannot drop to another user";
        }
        bad = WEXITSTATUS(status);
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(bad & 1, 0) << "the save reported success";
    EXPECT_EQ(bad & 2, 0) << "not exactly one log line";
    EXPECT_EQ(bad & 4, 0) << "the line does not name the reason";
    EXPECT_EQ(files::readAll(saveSystem::savePath(dir.path())), before);
    EXPECT_FALSE(tempLeft(dir.path()));
}

}  // namespace
}  // namespace tv
