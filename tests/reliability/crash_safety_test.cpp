// A save interrupted by SIGKILL at any moment must leave either the old or the new record.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "shell/garbage_codec.h"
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
