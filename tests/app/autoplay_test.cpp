// Autoplay through the real program: the same seed plays the same runs, and the autopilot
// brings most vehicles home.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <regex>
#include <string>

#include "test_support.h"

namespace {

std::string autoplay(const std::string& args, const tvtest::TempDir& dir) {
    return tvtest::runTarvock(
               "--headless --autoplay --json " + args + " --data-dir " + dir.path().string(),
               "/dev/null")
        .out;
}

std::string withoutRealTime(const std::string& s) {
    return std::regex_replace(s, std::regex("\"real_seconds\":[0-9.e+-]+"), "");
}

TEST(Autoplay, SameSeedPlaysTheSameRuns) {
    tvtest::TempDir a, b;
    std::string first = autoplay("--spawns 25 --trips 6 --seed 3", a);
    std::string second = autoplay("--spawns 25 --trips 6 --seed 3", b);
    ASSERT_NE(first.find("\"trips\""), std::string::npos) << first;
    EXPECT_EQ(withoutRealTime(first), withoutRealTime(second));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(Autoplay, FinishesMostTripsOfAFreshRun) {
    tvtest::TempDir dir;
    std::string out = autoplay("--spawns 25 --trips 25 --seed 1", dir);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\"trips\":([0-9]+),\"finished\":([0-9]+)")))
        << out;
    const int trips = std::stoi(m[1]), finished = std::stoi(m[2]);
    EXPECT_EQ(trips, 25);
    EXPECT_GE(finished * 100, trips * 80) << out;
}
#endif

}  // namespace
