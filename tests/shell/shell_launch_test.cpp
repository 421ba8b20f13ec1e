// Start-up of the shell: stored settings coming back through their handlers, the loading
// panel, the launch counter of the rating request.
#include <gtest/gtest.h>

#include "shell/QualityAdaption.h"
#include "shell_fixture.h"

namespace {

using tv::GameMonitor;
using K = GameMonitor::Constants;

TEST(ShellLaunch, FirstLaunchDefaults) {
    tvtest::Shell sh;
    auto& gm = *sh.gm;
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 0);
    EXPECT_TRUE(gm.autoQualityToggle->isOn());
    EXPECT_TRUE(gm.autoQualityScript->enabled());
    EXPECT_TRUE(gm.volumeToggle->isOn());
    EXPECT_EQ(sh.rig().mode, tv::CameraRig::ThirdPerson);
    EXPECT_EQ(gm.cameraDropDown->value(), 0);
    EXPECT_EQ(gm.qualityDropDown->value(), 0);
    EXPECT_EQ(sh.clicks(), 0);
    // Size and last entry together catch a list that is short or off by one: 300 entries counted
    // from 0 end at 299, and 120 end at 119.
    EXPECT_EQ(gm.totalSpawners.size(), 300u);
    EXPECT_EQ(gm.totalSpawners[299], 299);
    EXPECT_EQ(gm.totalFinishers.size(), 120u);
    EXPECT_EQ(gm.totalFinishers[119], 119);
    // Silent from creation until the shell starts, then on.
    EXPECT_EQ(sh.w.platform.listenerVolume, 0.0f);
    sh.w.frames(1);
    EXPECT_EQ(sh.w.platform.listenerVolume, 1.0f);
    // The camera looks at one of the 11 menu points.
    ASSERT_EQ(gm.cameraTargerts.size(), 11u);
    EXPECT_NE(std::find(gm.cameraTargerts.begin(), gm.cameraTargerts.end(), sh.rig().target),
              gm.cameraTargerts.end());
}

TEST(ShellLaunch, StoredSettingsComeBackThroughTheirHandlers) {
    tvtest::Shell sh([](tv::Platform& p) {
        p.prefs.SetInt(K::ACTIVE_AWAKE_CAM, 3);
        // MUTED_GAME and AUTO_QUALITY are stored the other way round from their toggles: 1 means
        // the toggle is off. A missing key therefore behaves like 0, which is why a first launch
        // shows both toggles on.
        p.prefs.SetInt(K::MUTED_GAME, 1);
        p.prefs.SetInt(K::AUTO_QUALITY, 1);
        p.prefs.SetInt(K::STARTING_PANEL, 4);
    });
    auto& gm = *sh.gm;
    // 3 is clamped to the list's last entry, top-down, and its handler ran with 1.
    EXPECT_EQ(gm.cameraDropDown->value(), 1);
    EXPECT_EQ(sh.rig().mode, tv::CameraRig::TopDown);
    EXPECT_EQ(sh.rig().data.topDown, sh.cam().topDownDatas.at(2));
    // The handler writes 3 for entry 1, so the stored 3 survives being clamped to 1 in the list.
    // Storing the list position instead would turn it into 1 here.
    EXPECT_EQ(sh.prefs(K::ACTIVE_AWAKE_CAM), 3);
    EXPECT_FALSE(gm.autoQualityToggle->isOn());
    EXPECT_FALSE(gm.autoQualityScript->enabled());
    EXPECT_FALSE(gm.volumeToggle->isOn());
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 4);
    EXPECT_EQ(sh.clicks(), 0) << "handlers run at creation are silent";
    // Muted stays muted after the start.
    sh.w.frames(5);
    EXPECT_EQ(sh.w.platform.listenerVolume, 0.0f);
}

TEST(ShellLaunch, LoadingPanelGivesWayToTheMainMenuAfterTwoSeconds) {
    tvtest::Shell sh;
    using V = std::vector<std::string>;
    EXPECT_EQ(sh.screens(), (V{"LoadingData", "secondMenu"}));
    // The two runs bracket the limit: 1.95 s is still loading, and 1.95 + 0.1 = 2.05 s is past it.
    sh.w.run(1.95f);
    EXPECT_EQ(sh.screens(), (V{"LoadingData", "secondMenu"}));
    sh.w.run(0.1f);
    EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
    EXPECT_EQ(sh.gm->mainMenuAnimation->playCount(), 1);
}

TEST(ShellLaunch, LaunchesOneToSixCountTheRatingCounter) {
    tvtest::Shell sh;
    for (int launch = 1; launch <= 6; ++launch) {
        sh.toMainMenu();
        EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), launch);
        EXPECT_FALSE(sh.gm->rateMenu->activeSelf());
        // The preferences outlive the relaunch, which is what lets the count climb. The last pass
        // also relaunches, so the loop ends with the seventh launch already started.
        sh.relaunch();
    }
    // From the seventh launch on the counter stays at 6 until the player decides.
    sh.toMainMenu();
    // The rating screen may or may not open on this launch, so only the counter is checked.
    EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), 6);
}

TEST(ShellLaunch, RatingScreenAppearsAboutOneLaunchInThree) {
    int asked = 0;
    const int launches = 60;
    for (int i = 0; i < launches; ++i) {
        // A stored 6 puts each shell straight at the point where the screen can appear. The second
        // argument is the only difference between the sixty shells, so it is what varies the
        // outcome.
        tvtest::Shell sh([](tv::Platform& p) { p.prefs.SetInt(K::RATE_US_COUNTER, 6); },
                         1000 + 7919 * i);
        sh.toMainMenu();
        if (sh.gm->rateMenu->activeSelf()) {
            ++asked;
            EXPECT_EQ(sh.screens(), (std::vector<std::string>{"secondMenu", "rateMenu"}));
            EXPECT_EQ(sh.clicks(), 0);
        }
    }
    // 60 / 3 = 20, and both bounds are strict, so 11 to 29 appearances pass.
    EXPECT_GT(asked, launches / 3 - 10);
    EXPECT_LT(asked, launches / 3 + 10);
}

TEST(ShellLaunch, RatingToggleStoresSevenOnAndSixOff) {
    tvtest::Shell sh;
    sh.toMainMenu();
    // Opened directly, so the test does not depend on the one-in-three chance.
    sh.gm->displayRateUs();
    sh.w.frames(1);
    // With the toggle off, the open screen replaces the first launch's count of 1 with 6.
    EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), 6);
    sh.gm->RateUsToggle->setIsOn(true);
    sh.w.frames(1);
    EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), 7);
    sh.gm->RateUsToggle->setIsOn(false);
    sh.w.frames(1);
    EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), 6);
    sh.gm->RateUsToggle->setIsOn(true);
    sh.w.frames(1);
    sh.button("rateLater")->Click();
    EXPECT_EQ(sh.screens(), (std::vector<std::string>{"mainMenu"}));
    // Only the press of the button clicks; opening the screen by a direct call and the three
    // toggle changes are silent.
    EXPECT_EQ(sh.clicks(), 1);
    // Never asked again.
    sh.relaunch();
    sh.toMainMenu();
    // A stored 7 is neither counted up nor pulled back to 6 by a launch.
    EXPECT_EQ(sh.prefs(K::RATE_US_COUNTER), 7);
    EXPECT_FALSE(sh.gm->rateMenu->activeSelf());
}

}  // namespace
