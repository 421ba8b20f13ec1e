// Two runs side by side in one process: pause, the start hold, the service components and
// the service ids are each scene's own.
#include "gameplay/run_state.h"
#include "run_fixture.h"
#include "services/CloudSaveManager.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/GPGSIds.h"

namespace {

using tv::GameMonitor;
using tv::VehsMonitor;
using tvtest::RunWorld;

TEST(TwoScenes, PauseStopsOnlyItsOwnRun) {
    RunWorld a, b;
    a.start();
    b.start();
    a.scene->sendApplicationPause(true);
    EXPECT_TRUE(GameMonitor::GlobalVariables::paused(*a.scene));
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*b.scene));

    const float ta = a.run().timer, tb = b.run().timer;
    a.step(20);
    b.step(20);
    EXPECT_EQ(a.run().timer, ta);
    EXPECT_LT(b.run().timer, tb);
    EXPECT_FALSE(a.run().cityTraffic->isPlaying());
    EXPECT_TRUE(b.run().cityTraffic->isPlaying()) << "the other run's ambience plays on";
}

TEST(TwoScenes, StartHoldHoldsOnlyItsOwnReplays) {
    RunWorld a, b;
    a.start();
    tv::TrackerShadow& first = *a.run().currentshadow;
    a.step(150);  // a recording longer than what follows
    a.finishTrip();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(first.playRecord);
    EXPECT_TRUE(VehsMonitor::coolDown(*a.scene));

    // The other scene's hold comes and goes while this one's stands.
    b.start();
    EXPECT_TRUE(VehsMonitor::coolDown(*b.scene));
    b.seconds(2.0f);
    EXPECT_FALSE(VehsMonitor::coolDown(*b.scene));
    EXPECT_TRUE(VehsMonitor::coolDown(*a.scene));
    a.step(10);
    EXPECT_EQ(first.timer, 0) << "still held at the first sample";

    // Past this scene's hold its replay runs, and the other scene's new hold does not stop it.
    a.seconds(2.0f);
    ASSERT_FALSE(VehsMonitor::coolDown(*a.scene));
    b.finishTrip();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(VehsMonitor::coolDown(*b.scene));
    const int at = first.timer;
    a.step(10);
    EXPECT_EQ(first.timer, at + 10);
}

TEST(TwoScenes, ServiceComponentsAndIdsAreEachScenesOwn) {
    RunWorld a, b;
    auto* ca = tv::CloudSaveManager::Instance(*a.scene);
    auto* cb = tv::CloudSaveManager::Instance(*b.scene);
    ASSERT_NE(ca, cb);
    EXPECT_EQ(&ca->scene(), a.scene.get());
    EXPECT_EQ(&cb->scene(), b.scene.get());
    EXPECT_EQ(tv::CloudSaveManager::Instance(*a.scene), ca) << "asked again, the same one";
    EXPECT_EQ(tv::CloudSaveManager::existing(*a.scene), ca);

    using SignIn = tv::GPGAuthentificationAndCloudSaving;
    SignIn* sb = SignIn::Instance(*b.scene);
    EXPECT_NE(SignIn::existing(*a.scene), sb);
    EXPECT_EQ(SignIn::existing(*b.scene), sb);

    // One scene losing its ids leaves the other's.
    const std::string board = tv::GPGSIds::of(*a.scene).leaderboard_high_score;
    ASSERT_FALSE(board.empty());
    tv::LogCapture log;
    tv::GPGSIds::of(*b.scene).loadFromJson("{}");
    EXPECT_EQ(tv::GPGSIds::of(*a.scene).leaderboard_high_score, board);
    EXPECT_TRUE(tv::GPGSIds::of(*b.scene).leaderboard_high_score.empty());

    // A scene going down takes its instance along, not the other's.
    b.scene.reset();
    EXPECT_EQ(tv::CloudSaveManager::Instance(*a.scene), ca);
}

// A finished vehicle stops asking after the night each step; its lights must still follow
// every change, through as many changes as come.
TEST(RunNight, AFinishedReplaysLightsFollowEveryChange) {
    RunWorld w;
    w.start();
    tv::TrackerShadow& first = *w.run().currentshadow;
    w.step(60);
    w.finishTrip();
    ASSERT_FALSE(HasFatalFailure());
    w.seconds(2.5f);  // past the start hold: replayed, muted, parked at its last sample
    ASSERT_TRUE(first.noControl && first.mute);
    tv::Transform& t = first.transform();
    ASSERT_GT(t.childCount(), 1);
    const tv::GameObject& lights = t.GetChild(1)->gameObject();

    tv::RunState& run = tv::RunState::of(*w.scene);
    for (const bool night : {true, false, true, true, false}) {
        run.setNight(night);
        w.step(3);
        EXPECT_EQ(lights.activeSelf(), night) << "night " << night;
    }
}

}  // namespace
