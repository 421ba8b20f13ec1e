/*
 * Runs the game with command-line arguments and checks its exit code and the text it prints. Each
 * test passes one argument string through runGame and reads the code and output from the result.
 * Runs that play frames get a temporary data directory of their own, so they leave nothing behind
 * for one another.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

using Result = tvtest::ProgramRun;

Result runGame(const std::string& args) {
    return tvtest::runTarvock(args);
}

TEST(App, HeadlessRunPrintsFramesAndGameTime) {
    tvtest::TempDir dir;
    auto r = runGame("--headless --frames 120 --seed 5 --data-dir " + dir.path().string());
    EXPECT_EQ(r.code, 0) << r.out;
    // Searching from the end skips whatever was printed earlier, so the summary must be the very
    // last output. 120 frames making 2.000 s means a default step of 1/60 s.
    auto last = r.out.substr(r.out.rfind("frames"));
    EXPECT_EQ(last, "frames 120, game time 2.000 s\n") << r.out;
    auto r2 = runGame("--headless --frames 10 --dt 0.1 --data-dir " + dir.path().string());
    EXPECT_NE(r2.out.find("frames 10, game time 1.000 s"), std::string::npos) << r2.out;
}

TEST(App, BadOptionsExitTwoWithAMessage) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {{"--bogus", "unknown option '--bogus'"},
                 {"--frames", "needs a value"},
                 {"--frames -3", "--frames needs a whole number"},
                 {"--frames 1x", "--frames needs a whole number"},
                 {"--seed abc", "--seed needs a whole number"},
                 {"--dt 0", "--dt needs seconds"},
                 {"--dt nan", "--dt needs seconds"}};
    // The values include ones a lax parser would let through: 1x begins with a valid number, and
    // nan slips past a plain check for zero or less.
    for (auto& c : cases) {
        auto r = runGame(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
    auto h = runGame("--help");
    EXPECT_EQ(h.code, 0);
    for (const char* opt : {"--headless", "--frames", "--seed", "--data-dir", "--dt"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
}

}  // namespace
