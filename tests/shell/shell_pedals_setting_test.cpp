// The on-screen pedals' setting: on the options screen, stored, back on the next launch, and
// applied to the run's buttons.
#include <gtest/gtest.h>

#include "content/level.h"
#include "shell_fixture.h"
#include "vehicles/TouchPedals.h"

namespace {

using tv::GameMonitor;
using M = tv::TouchPedals::Mode;

TEST(ShellPedalsSetting, ChosenOnTheOptionsScreenStoredAndBackNextLaunch) {
    tvtest::Shell sh;
    sh.toMainMenu();
    tv::Dropdown* dd = sh.gm->pedalsDropDown.get();
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->options, (std::vector<std::string>{"Automatic", "Always show", "Hide"}));
    EXPECT_EQ(dd->value(), 0) << "automatic on a first launch";
    sh.gm->displayOptions();
    const int clicks = sh.clicks();
    dd->setValue(2);
    EXPECT_EQ(sh.prefs(GameMonitor::Constants::TOUCH_PEDALS), 2);
    EXPECT_EQ(sh.clicks(), clicks + 1);
    sh.relaunch();
    EXPECT_EQ(sh.gm->pedalsDropDown->value(), 2);

    // A stored value out of range falls back to automatic.
    tvtest::Shell bad(
        [](tv::Platform& p) { p.prefs.SetInt(GameMonitor::Constants::TOUCH_PEDALS, 7); });
    EXPECT_EQ(bad.gm->pedalsDropDown->value(), 0);
}

TEST(ShellPedalsSetting, TheRunsButtonsFollowTheSetting) {
    tvtest::World w;
    w.platform.prefs.SetInt(GameMonitor::Constants::TOUCH_PEDALS, 1);
    tv::GameLevel L = tv::buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    w.run(2.2f);
    tv::TouchPedals* pedals = gm.touchPedals.get();
    ASSERT_NE(pedals, nullptr);
    EXPECT_EQ(pedals->mode(), M::Always);
    gm.pedalsDropDown->setValue(2);
    EXPECT_EQ(pedals->mode(), M::Hidden);
    gm.pedalsDropDown->setValue(0);
    EXPECT_EQ(pedals->mode(), M::Automatic);
    EXPECT_FALSE(pedals->shown());
}

}  // namespace
