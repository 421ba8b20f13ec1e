// The assembled game on the real city: launch, menu, a run in the streets, a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/physics.h"
#include "shell/GameMonitor.h"
#include "shell/QualityAdaption.h"
#include "shell/WorldMonitor.h"
#include "test_support.h"

using namespace tv;

namespace {

// The pool and the gallery must split the vehicle templates between them: a template listed in
// neither, or in both, fails.
TEST(GameLevel, StartingPoolHoldsSmallVehiclesFirstAndEveryVehicleButTheGallerys) {
    StartingPool sp = startingPool();
    ASSERT_GE(sp.pool.size(), 37u);
    EXPECT_EQ(sp.divider, 21);
    for (int k = 0; k < static_cast<int>(sp.pool.size()); ++k) {
        // With the divider at 21, entries 0 to 20 must not be heavy. Entries from 21 on are only
        // checked to be real template numbers, so a small vehicle placed there would still pass.
        if (k < sp.divider) {
            EXPECT_FALSE(vehicleDescriptions()[std::size_t(sp.pool[k])].heavy) << "entry " << k;
        }
        EXPECT_LT(sp.pool[k], vehicleTemplateCount());
    }
    for (int v = 0; v < vehicleTemplateCount(); ++v) {
        const bool gallery = std::count(sp.galleryIndexes.begin(), sp.galleryIndexes.end(), v) > 0;
        // Testing for a count above zero lets a vehicle stand in the pool more than once; only its
        // presence matters.
        EXPECT_EQ(std::count(sp.pool.begin(), sp.pool.end(), v) > 0, !gallery) << "vehicle " << v;
    }
    EXPECT_EQ(sp.galleryIndexes.size(), 16u);
}

// The built game has what it relies on; each wiring mistake below is named by the check.
TEST(GameLevel, TheLevelCheckFindsEveryPieceAndNamesAMissingOne) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    // The unbroken level has to report nothing first, or a message that was already there could
    // pass for the result of a break below.
    ASSERT_EQ(checkGameLevel(L), std::vector<std::string>{});
    // Each entry pairs one deliberate break with the exact text the check must report for it.
    struct Break {
        const char* expect;
        std::function<void(GameLevel&)> apply;
    } breaks[] = {
        {"the spawner's references", [](GameLevel& g) { g.spawn->vehsmonitor = nullptr; }},
        {"the run controller's spawner", [](GameLevel& g) { g.run->Spawner = nullptr; }},
        {"the hazards tagged pool trap", [](GameLevel& g) { g.city.hazards["pool trap"].clear(); }},
        {"the finish trigger", [](GameLevel& g) { g.city.finishTrigger->setTag("Untagged"); }},
        {"the screen pauseMenu", [](GameLevel& g) { g.shell.screens.clear(); }},
        {"a part of vehicle template 3",
         [&](GameLevel& g) { g.templates[3] = w.scene->CreateGameObject("bare"); }},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.expect);
        // The copy has its own containers, so emptying its hazards or screens leaves L whole.
        // Objects reached through pointers are shared with L, so a break made through them also
        // changes L and has to be undone.
        GameLevel copy = L;
        const Ref<VehsMonitor> run = L.spawn->vehsmonitor;
        const Ref<spawner> sp = L.run->Spawner;
        b.apply(copy);
        const auto missing = checkGameLevel(copy);
        // Searching the list, rather than comparing all of it, allows one break to cause further
        // messages.
        EXPECT_NE(std::find(missing.begin(), missing.end(), b.expect), missing.end());
        // All three shared values are put back after every break, whichever was applied; otherwise
        // the next round would start with two faults.
        L.spawn->vehsmonitor = run;
        L.run->Spawner = sp;
        L.city.finishTrigger->setTag("Finish");
    }
    // An empty result here proves that the restoring above reached everything the breaks changed
    // in L.
    EXPECT_EQ(checkGameLevel(L), std::vector<std::string>{});
}

TEST(GameLevel, LaunchStartARunAndLoseItByTimeOut) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    w.run(2.2f);
    ASSERT_TRUE(gm.mainMenu->activeSelf()) << "the main menu follows the loading panel";
    // The value equals the starting pool's divider checked in the first test.
    EXPECT_EQ(gm.theDevider, 21) << "a first launch writes its first save";
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "Tarvock.garbage"));

    w.frames(1);
    ASSERT_TRUE(gm.canStart);
    gm.startGame();
    w.frames(3);
    VehsMonitor& vm = *L.run;
    GameObject* car = vm.currentActveh.get();
    ASSERT_NE(car, nullptr) << "the first trip's vehicle is out";
    EXPECT_TRUE(vm.startCountDown);
    EXPECT_GT(vm.timer, 20.0f);
    EXPECT_GE(vm.tripDistance, 150.0f);
    // Taken three frames after the start, this is the reference for the height check once the car
    // has settled.
    Vec3 start = car->transform().position();
    EXPECT_GE(start.x, kCityMinX);
    EXPECT_LE(start.x, kCityMaxX);

    // Parked, the car settles on the road instead of falling through it.
    w.run(3.0f);
    EXPECT_NEAR(car->transform().position().y, start.y, 1.5f);

    // Nobody drives: the clock runs out, then the lose menu after the closing delay.
    float left = vm.timer;
    w.run(left + 0.5f, 0.05f);
    EXPECT_TRUE(vm.lose);
    EXPECT_FALSE(gm.loseMenu->activeSelf());
    w.run(3.0f, 0.05f);
    EXPECT_TRUE(gm.loseMenu->activeSelf());
    EXPECT_EQ(w.platform.prefs.GetInt("timerDeaths"), 1);
}

TEST(GameLevel, CloudsShowOnlyAtNightFromAbove) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    WorldMonitor& wm = *L.shell.worldMonitor;
    w.run(2.2f);
    gm.startGame();
    w.frames(3);
    // Changes the camera as a player would, through the pause menu's drop-down, then gives the
    // game a frame to apply it.
    auto cameraMode = [&](int entry) {
        gm.displayPause();
        gm.cameraDropDown->setValue(entry);
        gm.endPause();
        w.frames(1);
    };
    struct Case {
        bool night;
        int mode;  // camera drop-down entry: 0 behind, 1 from above
        bool clouds;
    };
    // The cases cover all four pairings, and only night seen from above shows clouds. Ordering
    // them by time of day means day turns to night just once between them.
    const Case cases[] = {{false, 0, false}, {false, 1, false}, {true, 1, true}, {true, 0, false}};
    for (const Case& c : cases) {
        if (wm.night != c.night) {
            L.run->cycle = wm.rdm;  // the trip start that ends this day or night
            w.frames(1);
        }
        ASSERT_EQ(wm.night, c.night);
        cameraMode(c.mode);
        EXPECT_EQ(wm.Clouds->activeSelf(), c.clouds)
            << (c.night ? "night" : "day") << ", camera entry " << c.mode;
    }
}

TEST(GameLevel, TheQualityAdapterMovesTheOpenOptionsSilently) {
    tvtest::World w;
    // Set before the level is built, and high enough to leave room for several steps down.
    w.platform.quality.SetQualityLevel(3);
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    ASSERT_TRUE(gm.autoQualityScript->enabled());
    w.run(2.2f);
    gm.displayOptions();
    w.frames(1);
    ASSERT_TRUE(gm.optionsMenu->activeInHierarchy());
    // Counted after the options are open, so a click from opening them cannot be mistaken for one
    // from the adapter.
    const int clicks = gm.buttonClick->oneShotCount();

    // 20 frames a second: the adapter steps the level down every 10 seconds.
    w.run(30.5f, 1.0f / 20.0f);
    const int level = w.platform.quality.GetQualityLevel();
    ASSERT_LT(level, 2) << "the adapter stepped down at least twice";
    EXPECT_EQ(gm.qualityDropDown->value(), level);
    EXPECT_EQ(w.platform.prefs.GetInt("quality"), level);
    EXPECT_EQ(gm.buttonClick->oneShotCount(), clicks) << "the adapter's moves are silent";

    // The player's own change clicks once.
    gm.qualityDropDown->setValue(3);
    EXPECT_EQ(gm.buttonClick->oneShotCount(), clicks + 1);
    EXPECT_EQ(w.platform.quality.GetQualityLevel(), 3);
}

}  // namespace
