// The four settings: applied at once, stored, and silent unless changed on the options screen.
#include <gtest/gtest.h>

#include "shell/QualityAdaption.h"
#include "shell/screen_sizes.h"
#include "shell_fixture.h"

namespace {

using tv::GameMonitor;
using K = GameMonitor::Constants;

TEST(ShellSettings, QualityLevelSetsItsResolutionFullScreen) {
    struct Case {
        int entry;
        int level, width, height;
    } cases[] = {{0, 0, 640, 360}, {1, 1, 800, 450}, {2, 2, 900, 506}, {3, 3, 1280, 720}};
    tvtest::Shell sh;
    sh.toMainMenu();
    // The options screen has to be open, since changes made elsewhere do not click.
    sh.gm->displayOptions();
    // The list shows 0 on a first launch, so the order 3, 0, 2, 1 makes every choice a real
    // change. Beginning with 0 would choose what is already selected.
    for (const auto& c : {cases[3], cases[0], cases[2], cases[1]}) {
        int clicks = sh.clicks();
        sh.gm->qualityDropDown->setValue(c.entry);
        EXPECT_EQ(sh.w.platform.quality.GetQualityLevel(), c.level);
        EXPECT_EQ(sh.prefs(K::QUALITY), c.level);
        EXPECT_EQ(sh.w.platform.screen.width, c.width);
        EXPECT_EQ(sh.w.platform.screen.height, c.height);
        EXPECT_TRUE(sh.w.platform.screen.fullScreen);
        EXPECT_EQ(sh.clicks(), clicks + 1);
    }
    // A level without its own row gets 1280 x 720; the list clamps what it shows.
    EXPECT_EQ(tv::resolutionForQuality(7), (tv::ScreenSize{1280, 720}));
    sh.gm->qualityDropDown->setValue(9);
    // Entry 9 is cut to the last one, 3.
    EXPECT_EQ(sh.gm->qualityDropDown->value(), 3);
}

TEST(ShellSettings, ChangesOutsideTheOptionsScreenAreSilent) {
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.gm->qualityDropDown->setValue(2);
    sh.gm->autoQualityToggle->setIsOn(false);
    sh.gm->cameraDropDown->setValue(1);
    sh.gm->volumeToggle->setIsOn(false);
    EXPECT_EQ(sh.clicks(), 0);
    sh.gm->displayOptions();
    // Taken after the screen has opened, so the difference below covers only the three changes.
    int c = sh.clicks();
    sh.gm->autoQualityToggle->setIsOn(true);
    sh.gm->cameraDropDown->setValue(0);
    sh.gm->volumeToggle->setIsOn(true);  // the sound toggle never clicks
    // Two clicks for three changes: the quality toggle and the camera list.
    EXPECT_EQ(sh.clicks(), c + 2);
}

TEST(ShellSettings, AutomaticQualitySwitchesTheAdapterAndIsStored) {
    tvtest::Shell sh;
    auto* qa = sh.gm->autoQualityScript.get();
    sh.gm->autoQualityToggle->setIsOn(false);
    EXPECT_FALSE(qa->enabled());
    // Stored the other way round: 1 for off, 0 for on. A missing key then reads as on.
    EXPECT_EQ(sh.prefs(K::AUTO_QUALITY), 1);
    sh.gm->autoQualityToggle->setIsOn(true);
    EXPECT_TRUE(qa->enabled());
    EXPECT_EQ(sh.prefs(K::AUTO_QUALITY), 0);
}

TEST(ShellSettings, SoundOffMutesAtOnceAndStaysMutedNextLaunch) {
    tvtest::Shell sh;
    sh.toMainMenu();
    EXPECT_EQ(sh.w.platform.listenerVolume, 1.0f);
    sh.gm->volumeToggle->setIsOn(false);
    EXPECT_EQ(sh.w.platform.listenerVolume, 0.0f);
    EXPECT_EQ(sh.prefs(K::MUTED_GAME), 1);
    sh.relaunch();
    // The first frame of a shell turns the sound on unless it is muted, so the volume has to be
    // read after that frame to prove anything.
    sh.w.frames(3);
    EXPECT_FALSE(sh.gm->volumeToggle->isOn());
    EXPECT_EQ(sh.w.platform.listenerVolume, 0.0f);
    sh.gm->volumeToggle->setIsOn(true);
    // No frame passes in between: the toggle's handler sets the volume itself.
    EXPECT_EQ(sh.w.platform.listenerVolume, 1.0f);
    EXPECT_EQ(sh.prefs(K::MUTED_GAME), 0);
}

TEST(ShellSettings, CameraModeOnTheMainMenuShowsItsMenuViewAtOnce) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& rig = sh.rig();
    sh.gm->displayOptions();
    sh.gm->cameraDropDown->setValue(1);
    EXPECT_EQ(rig.mode, tv::CameraRig::TopDown);
    // Index 2 is the menu view in both lists, topDownDatas and rpgDatas; the runs below use 0 and
    // 1 of the top-down list.
    EXPECT_EQ(rig.data.topDown, sh.cam().topDownDatas[2]);
    EXPECT_FALSE(sh.cam().rpg);
    EXPECT_TRUE(sh.cam().updated);
    // The stored number is not the list entry: top-down is entry 1 but is stored as 3, and third
    // person is 0 in both. Loading relies on the list clamping 3 back to 1.
    EXPECT_EQ(sh.prefs(K::ACTIVE_AWAKE_CAM), 3);
    sh.gm->cameraDropDown->setValue(0);
    EXPECT_EQ(rig.mode, tv::CameraRig::ThirdPerson);
    EXPECT_EQ(rig.data.rpg, sh.cam().rpgDatas[2]);
    EXPECT_EQ(sh.prefs(K::ACTIVE_AWAKE_CAM), 0);
}

TEST(ShellSettings, CameraModeInAPausedRunKeepsTheRunsDataSets) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& rig = sh.rig();
    sh.gm->startGame();
    auto* car = sh.w.scene->CreateGameObject("car");
    // Gives the camera a vehicle as a run would, so there is a run's data set and target to lose
    // when the mode changes.
    sh.cam().CameraUpdate(3, car, false);
    auto runSet = rig.data.rpg;
    // Kept to show that the slot really is rewritten; it still holds the set from before the run.
    auto topBefore = rig.data.topDown;
    sh.gm->displayPause();
    sh.gm->displayOptions();
    sh.gm->cameraDropDown->setValue(1);
    EXPECT_EQ(rig.mode, tv::CameraRig::TopDown);
    // In a paused run the camera stays on the vehicle; a change made on the main menu shows the
    // menu view instead.
    EXPECT_EQ(rig.target.get(), car);
    // The top-down slot gets the run's set for this vehicle, not whatever it held (the
    // menu view, 110 m out).
    EXPECT_NE(rig.data.topDown, topBefore);
    EXPECT_EQ(rig.data.topDown, sh.cam().topDownDatas[0]);
    // Changing to top-down fills only the top-down slot. The third-person set stays ready for
    // changing back during the same run.
    EXPECT_EQ(rig.data.rpg, runSet);
    EXPECT_EQ(sh.prefs(K::ACTIVE_AWAKE_CAM), 3);
    // The next vehicle brings the run's top-down set.
    sh.cam().CameraUpdate(40, car, true);
    // Set 1 for vehicle 40, where vehicle 3 had set 0: the choice depends on the vehicle's number.
    EXPECT_EQ(rig.data.topDown, sh.cam().topDownDatas[1]);
}

// The engine's level on a launch without a stored quality is the renderer's suggestion, and
// the options screen shows it; a stored level always wins, even entry 0.
TEST(ShellSettings, QualityComesFromTheRendererUntilThePlayerChooses) {
    struct Case {
        const char* renderer;
        int level;
    } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
                 {"SwiftShader Device (Subzero)", 0},
                 {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 2},
                 {"NVIDIA GeForce RTX 3060/PCIe/SSE2", 3},
                 {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        // The renderer's name has to be set before the shell is created, because the list takes
        // its first value from the suggested level.
        tvtest::Shell sh([&](tv::Platform& p) { p.quality.setRenderer(c.renderer); });
        EXPECT_EQ(sh.w.platform.quality.GetQualityLevel(), c.level);
        EXPECT_EQ(sh.gm->qualityDropDown->value(), c.level);
        // A suggestion is not stored, so the key's absence keeps meaning that the player has not
        // chosen yet.
        EXPECT_FALSE(sh.w.platform.prefs.HasKey(K::QUALITY));
        // Holds even for level 0, whose own row is 640 x 360: a suggested level does not touch the
        // resolution.
        EXPECT_EQ(sh.w.platform.screen.width, 1280) << "the engine keeps its resolution";
    }
    // This renderer suggests 3, so a stored 0 that was mistaken for a missing key would show up as
    // 3 after the relaunch.
    tvtest::Shell sh([](tv::Platform& p) { p.quality.setRenderer("NVIDIA GeForce RTX 3060"); });
    sh.gm->qualityDropDown->setValue(0);
    EXPECT_EQ(sh.prefs(K::QUALITY), 0);
    sh.relaunch();
    EXPECT_EQ(sh.w.platform.quality.GetQualityLevel(), 0);
    EXPECT_EQ(sh.gm->qualityDropDown->value(), 0);
    // Unlike a suggestion, a stored level brings its resolution back at launch.
    EXPECT_EQ(sh.w.platform.screen.width, 640);
}

TEST(ShellSettings, QualityLevelsChangeRealCosts) {
    tv::QualitySettings q;
    ASSERT_GE(q.count(), 4);
    for (int i = 1; i < q.count(); ++i) {
        const auto &lo = q.levels[i - 1], &hi = q.levels[i];
        EXPECT_FALSE(hi.name.empty());
        // Neighbouring levels may share a render scale, shadow size or particle scale, but none
        // may fall as the level rises. Only the draw distance has to grow at each step.
        EXPECT_LE(lo.renderScale, hi.renderScale);
        EXPECT_LE(lo.shadowMapSize, hi.shadowMapSize);
        EXPECT_LE(lo.particleScale, hi.particleScale);
        EXPECT_LT(lo.drawDistance, hi.drawDistance);
    }
    EXPECT_EQ(q.levels.front().shadowMapSize, 0);
    EXPECT_GT(q.levels.back().shadowMapSize, 0);
    // The comparisons in the loop would also pass if all scales were equal, so the two ends are
    // compared strictly.
    EXPECT_LT(q.levels.front().renderScale, q.levels.back().renderScale);
    q.SetQualityLevel(0);
    // Both ends hold: lowering from 0 stays at 0, 99 is cut to the last level, and raising from
    // there changes nothing.
    q.DecreaseLevel();
    EXPECT_EQ(q.GetQualityLevel(), 0);
    q.SetQualityLevel(99);
    EXPECT_EQ(q.GetQualityLevel(), q.count() - 1);
    q.IncreaseLevel();
    EXPECT_EQ(q.GetQualityLevel(), q.count() - 1);
}

}  // namespace
