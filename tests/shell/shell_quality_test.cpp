// The quality adapter stepping the level from the measured frame rate, through the shell's
// quality drop-down.
#include <gtest/gtest.h>

#include "shell/QualityAdaption.h"
#include "shell_fixture.h"

namespace {

using K = tv::GameMonitor::Constants;

// A first launch on a renderer that starts at `level`, with the adapter on.
struct Adapter {
    // Declared before qa because the adapter belongs to this shell: the pointer is valid only as
    // long as sh lives.
    tvtest::Shell sh;
    tv::QualityAdaption* qa;
    explicit Adapter(int level = 2, bool dev = false)
        : sh([level, dev](tv::Platform& p) {
              // Runs before the shell is created, so the shell already finds this level and build
              // kind when it starts.
              p.quality.SetQualityLevel(level);
              p.devBuild = dev;
          }) {
        qa = sh.gm->autoQualityScript.get();
    }
    int level() const { return sh.w.platform.quality.GetQualityLevel(); }
    // Frames of a steady rate for `seconds` of game time.
    void at(float fps, float seconds) { sh.w.run(seconds, 1.0f / fps); }
};

TEST(ShellQuality, SteadyThirtyFramesDisablesTheAdapterAfterTheFourthStep) {
    Adapter a;
    ASSERT_TRUE(a.qa->enabled());
    // A step falls every 10 s of game time. 39.9 s holds three of them, and the next 0.2 s crosses
    // the fourth.
    a.at(30, 39.9f);
    EXPECT_TRUE(a.qa->enabled());
    EXPECT_EQ(a.qa->stability, 3);
    a.at(30, 0.2f);
    EXPECT_FALSE(a.qa->enabled());
    EXPECT_EQ(a.qa->stability, 4);
    EXPECT_EQ(a.level(), 2);
    // Calm steps leave the level alone, so nothing is stored as if the player had chosen it.
    EXPECT_FALSE(a.sh.w.platform.prefs.HasKey(K::QUALITY));
    // Nothing more is measured or stepped.
    a.at(10, 30);
    // 30 s at a rate that would otherwise lower the level: the count stays 0 because no samples
    // are gathered once the adapter is off.
    EXPECT_EQ(a.qa->numberOfDataPoints, 0);
    EXPECT_EQ(a.level(), 2);
    EXPECT_TRUE(a.sh.gm->autoQualityToggle->isOn()) << "the setting is untouched";
}

TEST(ShellQuality, TwentyFramesStepsDownEveryTenSecondsToTheLowest) {
    Adapter a(3);
    // The extra 0.1 s puts the clock just past a step, so each later run of 10 s contains exactly
    // one.
    a.at(20, 10.1f);
    EXPECT_EQ(a.level(), 2);
    EXPECT_EQ(a.sh.gm->qualityDropDown->value(), 2);
    EXPECT_EQ(a.sh.prefs(K::QUALITY), 2);
    // The adapter goes through the drop-down, so the resolution follows too: level 2 is 900 x 506.
    EXPECT_EQ(a.sh.w.platform.screen.height, 506);
    a.at(20, 10);
    EXPECT_EQ(a.level(), 1);
    a.at(20, 10);
    EXPECT_EQ(a.level(), 0);
    // Two more steps at the bottom make five in all. Each takes one from stability, which gives
    // -5.
    a.at(20, 20);
    EXPECT_EQ(a.level(), 0);
    // A step at the lowest level still counts as a move.
    EXPECT_EQ(a.qa->stability, -5);
    EXPECT_TRUE(a.qa->lastMovementWasDown);
    // flickering counts changes of direction, not moves: five steps down in a row count once.
    EXPECT_EQ(a.qa->flickering, 1);
    EXPECT_TRUE(a.qa->enabled());
    EXPECT_EQ(a.sh.clicks(), 0) << "the adapter's changes are silent";
}

TEST(ShellQuality, DownUpDownStopsAtTheSecondDown) {
    Adapter a(2);
    a.at(20, 10.1f);  // down
    EXPECT_EQ(a.level(), 1);
    EXPECT_EQ(a.qa->flickering, 1) << "a first move down is a change of direction";
    a.at(60, 10);  // up
    EXPECT_EQ(a.level(), 2);
    EXPECT_EQ(a.qa->flickering, 2);
    EXPECT_TRUE(a.qa->enabled()) << "raising never gives up";
    a.at(20, 10);  // down again
    EXPECT_EQ(a.level(), 1);
    // The step that brings the count to 3 still lowers the level before the adapter switches off,
    // so the game settles on the lower of the two levels.
    EXPECT_EQ(a.qa->flickering, 3);
    EXPECT_FALSE(a.qa->enabled());
}

TEST(ShellQuality, BandEndsCountAsInside) {
    for (float fps : {25.0f, 40.0f}) {
        Adapter a;
        a.at(fps, 10.05f);
        EXPECT_EQ(a.qa->stability, 1) << fps;
        EXPECT_EQ(a.level(), 2) << fps;
    }
}

TEST(ShellQuality, APausedFramesInfiniteSampleMakesTheStepCalm) {
    Adapter a;
    a.at(20, 5);
    // One frame at time scale 0: its game time is 0 and its rate infinite.
    a.sh.w.scene->time().timeScale = 0;
    // An infinite sample keeps the running mean infinite, however many finite ones follow, until
    // the next step begins a new mean.
    a.sh.w.frames(1);
    a.sh.w.scene->time().timeScale = 1;
    a.at(20, 5.1f);
    EXPECT_EQ(a.level(), 2) << "a slow interval with a pause in it does not lower";
    EXPECT_EQ(a.qa->stability, 1);
    // The following interval has no pause in it, so the same 20 frames per second now lower the
    // level.
    a.at(20, 10);
    EXPECT_EQ(a.level(), 1);
}

TEST(ShellQuality, DisablingLetsAWaitingStepMoveOnceMore) {
    Adapter a(3);
    a.at(20, 7);
    a.sh.gm->autoQualityToggle->setIsOn(false);
    EXPECT_FALSE(a.qa->enabled());
    // 7 + 3.1 = 10.1 s, just past the moment the step was waiting for.
    a.at(20, 3.1f);
    EXPECT_EQ(a.level(), 2) << "the waiting step used the mean gathered so far";
    a.at(20, 20);
    EXPECT_EQ(a.level(), 2);
}

TEST(ShellQuality, LogLinesOnlyInDevelopmentBuilds) {
    for (bool dev : {false, true}) {
        // Created before the adapter so that it also hears the start-up, and anew in each pass so
        // that the counts begin at 0.
        tv::LogCapture log;
        Adapter a(2, dev);
        a.at(20, 10.1f);
        a.at(60, 10);
        a.at(20, 10);
        int expected = dev ? 1 : 0;
        EXPECT_EQ(log.count("Current Average Framerate is: "), 3 * expected);
        // Only the first interval is purely 20. The steps fall about 0.1 s before the rate
        // changes, so the third interval opens with some six samples at 60 among about 200, and
        // its mean comes out near 21.
        EXPECT_EQ(log.count("Current Average Framerate is: 20"), expected);
        EXPECT_EQ(log.count("Reducing Quality Level, now Low"), 2 * expected);
        EXPECT_EQ(log.count("Increasing Quality Level, now Medium"), expected);
        EXPECT_EQ(log.count("Flickering detected, staying at Low to stabilise."), expected);
    }
    tv::LogCapture log;
    Adapter a(2, true);
    a.at(30, 40.1f);
    EXPECT_EQ(log.count("Framerate is stable now, removing automatic adaptation."), 1);
}

// At the top a fast machine keeps asking for more; only a change of level is worth a line.
TEST(ShellQuality, AtTheTopOrTheBottomNoMoveIsLogged) {
    struct Case {
        int level;
        float fps;
        const char* line;
    };
    for (const Case c :
         {Case{3, 200, "Increasing Quality Level"}, Case{0, 10, "Reducing Quality Level"}}) {
        tv::LogCapture log;
        Adapter a(c.level, true);
        a.at(c.fps, 30.1f);
        EXPECT_EQ(a.level(), c.level);
        // The three steps did take place; only the line about a move is left out.
        EXPECT_EQ(log.count("Current Average Framerate is: "), 3);
        EXPECT_EQ(log.count(c.line), 0) << c.line;
    }
}

TEST(ShellQuality, RunningMeanOfTheSamples) {
    tv::QualityAdaption qa;
    EXPECT_FLOAT_EQ(qa.UpdateCumulativeAverageFPS(30), 30);
    EXPECT_FLOAT_EQ(qa.UpdateCumulativeAverageFPS(60), 45);
    // A sample of 0 counts in full: (30 + 60 + 0) / 3 = 30.
    EXPECT_FLOAT_EQ(qa.UpdateCumulativeAverageFPS(0), 30);
    EXPECT_EQ(qa.numberOfDataPoints, 3);
}

}  // namespace
