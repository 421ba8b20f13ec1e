// A save interrupted by SIGKILL at any moment must leave either the old or the new record.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <random>
#include <thread>

#include "platform/files.h"
#include "services/garbage_codec.h"
#include "shell/saveSystem.h"
#include "test_support.h"

using namespace tv;

namespace {

garbage record(int n) {
    garbage g;
    g.highScore = n;
    g.maxVehs = n % 300;
    g.rdmvehUpdated = std::vector<int32_t>(static_cast<std::size_t>(20 + n % 40), n);
    g.theDeviderUpdated = 21;
    return g;
}

TEST(CrashSafety, KilledWhileSavingLeavesOldOrNewRecord) {
    tvtest::TempDir dir;
    ASSERT_TRUE(saveSystem::saveData(record(0), dir.path()));
    std::mt19937 rng(1234);
    int lastSeen = 0;
    for (int kill = 0; kill < 200; ++kill) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Child: save ever newer records until killed.
            for (int n = lastSeen + 1;; ++n) saveSystem::saveData(record(n), dir.path());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        auto bytes = files::readAll(saveSystem::savePath(dir.path()));
        ASSERT_TRUE(bytes) << "kill " << kill << ": the save file vanished";
        std::string reason;
        auto g = decodeGarbage(*bytes, &reason);
        ASSERT_TRUE(g) << "kill " << kill << ": " << reason;
        ASSERT_GE(g->highScore, lastSeen) << "never goes back to an older record";
        EXPECT_EQ(*g, record(g->highScore)) << "a whole record, never a mix";
        lastSeen = g->highScore;
    }
}

}  // namespace

namespace {

// Two games racing on one folder, both killed at random moments: only the one holding the
// folder's lock ever writes, so the file is always one whole record of that writer.
TEST(CrashSafety, TwoProcessesRacingOnOneFolderLeaveOnlyTheLockHoldersRecords) {
    tvtest::TempDir dir;
    ASSERT_TRUE(saveSystem::saveData(record(0), dir.path()));
    std::mt19937 rng(99);
    int writers = 0, refused = 0;
    for (int kill = 0; kill < 60; ++kill) {
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        pid_t pids[2];
        for (int who = 0; who < 2; ++who) {
            pids[who] = fork();
            ASSERT_GE(pids[who], 0);
            if (pids[who] == 0) {
                files::FolderLock lock;
                const bool mine = lock.acquire(dir.path()) == files::FolderLock::Outcome::Held;
                if (!mine) files::disableWritesUnder(dir.path());  // the game's --no-save
                const char c = mine ? 'W' : 'R';
                (void)!::write(told[1], &c, 1);
                // The refused one marks its records with a divider no writer uses.
                for (int n = 1;; ++n) {
                    garbage g = record(1000 * kill + n);
                    if (!mine) g.theDeviderUpdated = -1;
                    saveSystem::saveData(g, dir.path());
                }
            }
        }
        char a = 0, b = 0;
        (void)!::read(told[0], &a, 1);
        (void)!::read(told[0], &b, 1);
        ::close(told[0]);
        ::close(told[1]);
        writers += (a == 'W') + (b == 'W');
        refused += (a == 'R') + (b == 'R');
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        for (pid_t p : pids) ::kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
        auto bytes = files::readAll(saveSystem::savePath(dir.path()));
        ASSERT_TRUE(bytes) << "kill " << kill << ": the save file vanished";
        std::string reason;
        auto g = decodeGarbage(*bytes, &reason);
        ASSERT_TRUE(g) << "kill " << kill << ": " << reason;
        ASSERT_NE(g->theDeviderUpdated, -1) << "kill " << kill << ": the refused game wrote";
        EXPECT_EQ(*g, record(g->highScore)) << "a whole record, never a mix";
    }
    EXPECT_EQ(writers, 60) << "exactly one game holds the folder each time";
    EXPECT_EQ(refused, 60);
}

}  // namespace
