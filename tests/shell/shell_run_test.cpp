// The shell around a real run: restart and the way back to the main menu.
#include <gtest/gtest.h>

#include "gameplay/run_fixture.h"

namespace {

TEST(ShellRun, RestartClicksOnceKeepsTheCountAndClearsTheOldRunInTheFrameItStartsTheNew) {
    tv::TestLevelOptions opts;
    opts.spawnum = 50;
    tvtest::RunWorld w(opts);
    auto& gm = *w.L.shell;
    gm.spawnum = 50;
    gm.canStart = true;
    gm.startGame();
    w.stepUntil([&] { return w.run().startCountDown; });
    w.finishTrip();
    tv::Ref<tv::GameObject> oldHolder = gm.vehiclesParent;
    ASSERT_TRUE(oldHolder);
    w.run().timer = 0.5f;  // a time-out, and the lose screen 3 s later
    w.stepUntil([&] { return gm.loseMenu->activeSelf(); }, 400);

    int clicks = gm.buttonClick->oneShotCount();
    gm.restartGame();
    EXPECT_TRUE(gm.restart);
    EXPECT_FALSE(gm.levelController->activeSelf());
    EXPECT_FALSE(gm.loseMenu->activeSelf());
    w.step();
    // One frame: the old vehicles are gone and the new run is up.
    EXPECT_FALSE(oldHolder);
    EXPECT_FALSE(gm.restart);
    EXPECT_TRUE(gm.levelController->activeSelf());
    EXPECT_TRUE(gm.gameUI->activeSelf());
    EXPECT_EQ(gm.spawnum, 50);
    EXPECT_EQ(gm.buttonClick->oneShotCount(), clicks + 1);
    w.stepUntil([&] { return w.run().startCountDown; });
    EXPECT_EQ(w.run().lateVehConter, 0);
    EXPECT_TRUE(gm.vehiclesParent);
    EXPECT_FALSE(gm.vehiclesParent == oldHolder);
}

TEST(ShellRun, LeavingALostRunHangsTheArrowBackAndDestroysTheVehicles) {
    tvtest::RunWorld w;
    auto& gm = *w.L.shell;
    gm.canStart = true;
    gm.startGame();
    w.stepUntil([&] { return w.run().startCountDown; });
    tv::Ref<tv::GameObject> holder = gm.vehiclesParent;
    tv::Ref<tv::GameObject> car = w.veh();
    w.run().timer = 0.5f;  // a time-out, and the lose screen 3 s later
    w.stepUntil([&] { return gm.loseMenu->activeSelf(); }, 400);
    gm.endGame();
    EXPECT_TRUE(gm.disabled) << "raised by the run controller going down";
    w.step();
    EXPECT_FALSE(gm.disabled);
    EXPECT_FALSE(holder);
    EXPECT_FALSE(car);
    ASSERT_TRUE(gm.finishIndicator);
    EXPECT_EQ(gm.finishIndicator->transform().parent(), &gm.levelController->transform());
    EXPECT_FALSE(gm.canStart);
}

}  // namespace
