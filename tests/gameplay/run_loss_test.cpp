// Losing a trip: time-out, crash and hazards, the closing delay, records and the lose menu.
#include "platform/ui.h"
#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Vec3;
using Kind = tv::gs::LocalGameService::Call::Kind;

// Trips of about 12 s: the distance share of the limit all but vanishes.
tv::TestLevelOptions quickTrips() {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    // Strong torque shortens the time limit, so a test can run a trip down to zero in about 600
    // steps.
    o.maxTorque = 1e6f;
    return o;
}

// Stops at the first frame at or below t, so the timer may be up to a step under it. The cap of
// 20000 frames is 400 s; the default 600 frames cover only 12 s, too close to the shortest limit.
void stepUntilTimerBelow(RunWorld& w, float t) {
    w.stepUntil([&] { return w.run().timer <= t; }, 20000);
}

TEST(TimeOut, ShowsZeroTimesUpFreezesAndMenuFollowsAtMinusThree) {
    RunWorld w(quickTrips());
    w.start();
    stepUntilTimerBelow(w, 10);
    EXPECT_EQ(w.run().timerText->color, w.run().blood);
    stepUntilTimerBelow(w, 0);
    EXPECT_TRUE(w.run().lose);
    EXPECT_EQ(w.run().timerText->text, "00 : 00 : 000");
    EXPECT_EQ(w.run().encouragement->text, "TIME'S UP !");
    EXPECT_EQ(w.run().encouragement->color, w.run().blood);
    EXPECT_TRUE(w.run().timesUp->isPlaying());
    EXPECT_TRUE(w.body()->isKinematic());
    EXPECT_TRUE(w.events()->stopEmit);
    EXPECT_EQ(w.pref("timerDeaths"), 1);
    EXPECT_FALSE(w.run().cityTraffic->enabled());
    EXPECT_TRUE(w.run().currentshadow->lost);

    // The lose menu waits for the timer to reach -3.
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    EXPECT_LE(w.run().timer, -3.0f);
    // The menu opens on a frame, not at an exact time, so up to two steps past -3 are accepted.
    EXPECT_GT(w.run().timer, -3.0f - 2 * kStep);
    // The loss flag is lowered again by the time the menu is up, so everything that belongs to the
    // loss itself is checked before this wait.
    EXPECT_FALSE(w.run().lose);
    EXPECT_FALSE(w.run().startCountDown);
    EXPECT_TRUE(w.run().loseSound->isPlaying());
    EXPECT_EQ(w.run().replayCaption->text, "from last spawn\nlimit : 0/30");
    EXPECT_EQ(w.run().repeatImage->color, w.run().white);
    // The label keeps 00 : 00 : 000 through the delay.
    EXPECT_EQ(w.run().timerText->text, "00 : 00 : 000");
}

// The rows cover the first count, which alone unlocks the one-time achievement, a count in
// between, the last step from 104 to 105, and a full counter, which is neither raised nor
// reported.
TEST(TimeOut, CounterStopsAt105) {
    struct {
        int stored, after;
        bool unlock, increment;
    } cases[] = {
        {0, 1, true, true}, {7, 8, false, true}, {104, 105, false, true}, {105, 105, false, false}};
    for (auto c : cases) {
        RunWorld w(quickTrips());
        w.platform.prefs.SetInt("timerDeaths", c.stored);
        w.start();
        stepUntilTimerBelow(w, 0);
        w.step();
        EXPECT_EQ(w.pref("timerDeaths"), c.after) << c.stored;
        const auto& id = *tv::GPGAchievmentsAndLeaderBoards::oneTimeId(*w.scene, 6);
        int unlocks = 0, increments = 0;
        for (auto& call : w.service->calls()) {
            if (call.kind == Kind::Progress && call.id == id) ++unlocks;
            if (call.kind == Kind::Increment) ++increments;
        }
        EXPECT_EQ(unlocks, c.unlock ? 1 : 0) << c.stored;
        // The time-out series advances two achievements per count.
        EXPECT_EQ(increments, c.increment ? 2 : 0) << c.stored;
    }
}

TEST(Crash, MenuThreeSecondsAfterTheCrashTimerLabelKept) {
    RunWorld w(quickTrips());
    w.start();
    // The obstacle stands far from the level, so nothing touches it until the vehicle is put
    // inside it.
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    stepUntilTimerBelow(w, 5);  // a limit near 12 s: crash with about 5 s left
    w.body()->setPosition(parked->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    const float crashAt = w.events()->timerO;
    EXPECT_NEAR(crashAt, w.run().timer, 2 * kStep);
    w.step();
    // The timer runs on after the crash to measure the delay, but its label must stay as it was
    // here until the menu opens.
    const std::string label = w.run().timerText->text;
    EXPECT_EQ(w.run().encouragement->color, w.run().blood);
    EXPECT_TRUE(w.run().Crash->isPlaying());
    EXPECT_TRUE(w.body()->isKinematic());
    EXPECT_EQ(w.pref("crashDeaths"), 1);
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    // The three seconds count from the crash, not from zero: with 5 s left the menu opens at about
    // 2 s.
    EXPECT_LE(w.run().timer - crashAt, -3.0f);
    EXPECT_GT(w.run().timer - crashAt, -3.0f - 2 * kStep);
    EXPECT_EQ(w.run().timerText->text, label);
    // A crash with time left is no time-out.
    EXPECT_EQ(w.pref("timerDeaths"), 0);
    EXPECT_FALSE(w.run().timesUp->isPlaying());
}

TEST(Crash, WithTwentySecondsLeftMenuAtSeventeen) {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    o.maxTorque = 1e6f;
    o.pool.assign(6, 36);  // heavy: 12 + 15 = 27 s
    o.devider = 6;
    RunWorld w(o);
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    // The half step absorbs rounding from the repeated subtraction. A timer at 20.00001 already
    // counts as 20 and does not run on to 19.98.
    stepUntilTimerBelow(w, 20.0f + kStep / 2);
    w.body()->setPosition(parked->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    const float crashAt = w.events()->timerO;
    EXPECT_NEAR(crashAt, 20.0f, 2 * kStep);
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    EXPECT_NEAR(w.run().timer, crashAt - 3.0f, kStep + 1e-3f);
}

TEST(Crash, InTheFrameTheTimerReachesZeroRunsTheTimeOutToo) {
    RunWorld w(quickTrips());
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    // Stop one frame before the countdown reaches zero.
    w.stepUntil([&] { return w.run().timer - kStep <= 0.0f; }, 20000);
    ASSERT_GT(w.run().timer, 0.0f);
    // One frame holds one physics step: the crash and the timer's zero come in one frame.
    w.body()->setPosition(parked->transform().position());
    w.step();
    ASSERT_TRUE(w.run().lose);
    EXPECT_LE(w.run().timer, 0.0f);
    // Both causes are counted for the one lost trip, and the time-out's message is the one left on
    // screen.
    EXPECT_EQ(w.pref("crashDeaths"), 1);
    EXPECT_EQ(w.pref("timerDeaths"), 1);
    EXPECT_TRUE(w.run().timesUp->isPlaying());
    EXPECT_EQ(w.run().encouragement->text, "TIME'S UP !");
}

// The first trip's score after a crash: close calls are taken back with the crash's 50.
TEST(Crash, FirstTripScoreAfterCloseCalls) {
    // Both rows end at -50. With two close calls the score is 50, and the crash takes back those
    // 50 and 50 more; with none it goes from 0 to -50.
    for (int closeCalls : {0, 2}) {
        RunWorld w(boxVehicles());
        w.start();
        auto* zone = w.obstacle("close event", Vec3(-900, 1, -900), Vec3(8, 4, 8), true);
        auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
        w.events()->currentSpeed = 40;
        for (int i = 0; i < closeCalls; ++i) {
            w.body()->setPosition(zone->transform().position());
            w.step(2);
            // Points are given on leaving the zone, so each pass goes in and then 50 units away,
            // well outside its 8 units.
            w.body()->setPosition(Vec3(-900, 1, -850));
            w.step(2);
        }
        ASSERT_EQ(w.run().startScore, 25 * closeCalls);
        w.seconds(1.5f);
        w.body()->setPosition(parked->transform().position());
        w.stepUntil([&] { return w.run().lose; }, 5);
        w.step();
        EXPECT_EQ(w.run().startScore, 25 * closeCalls + 50);
        EXPECT_EQ(w.run().score, -50) << closeCalls << " close calls";
        EXPECT_EQ(w.run().scoreText->color, w.run().blood);
        // The red colour marks a fresh loss of points for about a second, after which the label
        // shows the new score in white.
        w.seconds(1.1f);
        EXPECT_EQ(w.run().scoreText->text, "-50");
        EXPECT_EQ(w.run().scoreText->color, w.run().white);
    }
}

TEST(Loss, RecordsAreSavedReportedAndMarkedOnce) {
    RunWorld w;
    // Both old records are set just low enough to be beaten by one: two finished vehicles against
    // 1, and 201 - 50 = 151 points against 150.
    w.L.shell->maxVehReached = 1;
    w.L.shell->highScore = 150;
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    w.finishTrip();  // +100
    w.finishTrip();  // +101
    w.seconds(1.1f);
    w.body()->setPosition(parked->transform().position());
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    EXPECT_EQ(w.run().score, 201 - 50);
    EXPECT_EQ(w.L.shell->maxVehReached, 2);
    EXPECT_EQ(w.L.shell->highScore, 151);
    EXPECT_TRUE(w.run().newHighscore);
    const auto& board0 = *tv::GPGAchievmentsAndLeaderBoards::leaderboardId(*w.scene, 0);
    const auto& board1 = *tv::GPGAchievmentsAndLeaderBoards::leaderboardId(*w.scene, 1);
    int scores0 = 0, scores1 = 0;
    for (auto& c : w.service->calls()) {
        if (c.kind == Kind::Score && c.id == board0) {
            ++scores0;
            EXPECT_EQ(c.score, 151);
        }
        if (c.kind == Kind::Score && c.id == board1) {
            ++scores1;
            EXPECT_EQ(c.score, 2);
        }
    }
    // The menu is already open here, so a second report made during the closing delay would show
    // up in these counts.
    EXPECT_EQ(scores0, 1);
    EXPECT_EQ(scores1, 1);
    EXPECT_FALSE(w.L.shell->updateLoseSpawnAchiement);
}

// Runs the same loss on either side of the limit. The marker needs 50 finished trips, while the
// vehicle record is saved in both cases.
TEST(Loss, FiftyFinishedTripsRaiseTheNewSpawnsMarkerFortyNineDoNot) {
    for (int finished : {49, 50}) {
        tv::TestLevelOptions o;
        o.spawnum = 50;
        RunWorld w(o);
        w.start();
        auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
        for (int k = 0; k < finished; ++k) {
            w.finishTrip();
            // A fatal check inside a helper only leaves that helper. The loop has to ask for the
            // failure itself, or it would go on with a broken run.
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_FALSE(w.run().lose);
        }
        w.body()->setPosition(parked->transform().position());
        w.stepUntil([&] { return w.run().lose; }, 5);
        w.step();
        EXPECT_EQ(w.L.shell->updateLoseSpawnAchiement, finished == 50) << finished;
        EXPECT_EQ(w.L.shell->maxVehReached, finished);
    }
}

TEST(Loss, LeavingTheRunKeepsALargerVehicleCountOnly) {
    RunWorld w;
    w.start();
    w.finishTrip();
    w.finishTrip();
    const int scoreBefore = w.run().score;
    // The run is left without a loss. The two finished vehicles are kept as a record, but the
    // points are not, so the high score stays at 0.
    w.L.endRun();
    w.step();
    EXPECT_EQ(w.L.shell->maxVehReached, 2);
    EXPECT_EQ(w.L.shell->highScore, 0) << scoreBefore;
    EXPECT_FALSE(w.run().ticking->isPlaying());
    // The shell's next frame took the run's vehicles away.
    EXPECT_FALSE(w.L.shell->disabled);
    EXPECT_FALSE(w.sp().vehsParent);
}

TEST(Pause, StopsTheCountdownAndTheAmbience) {
    RunWorld w;
    w.start();
    w.step(5);
    EXPECT_TRUE(w.run().cityTraffic->isPlaying());
    w.scene->sendApplicationPause(true);
    EXPECT_TRUE(tv::GameMonitor::GlobalVariables::paused(*w.scene));
    const float t = w.run().timer;
    w.step(100);
    // Exact equality is meant: not one of the 100 paused frames, 2 s in all, may take anything off
    // the timer.
    EXPECT_EQ(w.run().timer, t);
    EXPECT_FALSE(w.run().cityTraffic->isPlaying());
    EXPECT_FALSE(w.run().ticking->enabled());
    // Play resumes through the shell's own endPause, after which both the countdown and the
    // traffic sound must go on.
    w.L.shell->endPause();
    w.step(5);
    EXPECT_LT(w.run().timer, t);
    EXPECT_TRUE(w.run().cityTraffic->isPlaying());
}

}  // namespace
}  // namespace tvtest
