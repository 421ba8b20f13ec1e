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

#include "app/autoplay.h"
#include "content/level.h"
#include "shell/GameMonitor.h"

namespace {

// The rating request may cover the main menu at launch (a stored counter of 6, these seeds):
// the director leaves it as a player would and starts its run.
TEST(Autoplay, TheRatingScreenOverTheMenuIsLeftAndTheRunStarts) {
    int rated = 0;
    for (std::uint32_t seed : {2u, 5u, 15u}) {
        SCOPED_TRACE(seed);
        tvtest::World w(seed);
        w.platform.prefs.SetInt("rateUsCounter", 6);
        tv::GameLevel level = tv::buildGameLevel(*w.scene);
        tv::Autoplay ap = tv::installAutoplay(*w.scene, level, 25, 1);
        tv::GameMonitor& gm = *level.shell.gameMonitor;
        bool sawRating = false;
        for (int f = 0; f < 600 && ap.director->tripsEnded() == 0 && !gm.gameUI->activeSelf();
             ++f) {
            w.frames(1, 0.02f);
            sawRating = sawRating || gm.rateMenu->activeSelf();
        }
        rated += sawRating;
        EXPECT_TRUE(gm.gameUI->activeSelf()) << "no run began";
    }
    EXPECT_GT(rated, 0) << "the rating screen never came: the case is not tested";
}

// The watchdog covers the menu as well: a menu that never lets a run start is a stall.
TEST(Autoplay, TheWatchdogCountsInTheMenuToo) {
    tvtest::World w;
    tv::GameLevel level = tv::buildGameLevel(*w.scene);
    tv::Autoplay ap = tv::installAutoplay(*w.scene, level, 25, 1);
    w.frames(1, 0.02f);
    level.shell.gameMonitor->StopAllCoroutines();  // the loading screen stays for good
    w.run(30, 0.02f);
    EXPECT_FALSE(level.shell.gameMonitor->mainMenu->activeSelf());
    EXPECT_GT(ap.director->sinceProgress(), 29.0);
}

}  // namespace
