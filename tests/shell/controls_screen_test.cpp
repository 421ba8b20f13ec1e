// The Controls screen, played as a player would: from the keys and from a pad, in the whole
// game, and the rebound key then driving a run.
#include <gtest/gtest.h>

#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/platform.h"
#include "platform/ui.h"
#include "shell/ControlsScreen.h"
#include "shell/GameMonitor.h"
#include "test_support.h"

using namespace tv;

namespace {

struct Controls : ::testing::Test {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    Input& in = w.platform.input;

    void SetUp() override {
        w.run(2.2f);
        ASSERT_TRUE(gm.mainMenu->activeSelf());
        gm.displayOptions();
        w.frames(1);
        ASSERT_TRUE(click("optionsControls"));
        w.frames(1);
        ASSERT_TRUE(gm.controlsMenu->activeInHierarchy());
    }
    // One frame of the game loop: this frame's presses start afresh.
    void frame() {
        in.beginFrame();
        w.frames(1);
    }
    void tap(Key k) {
        in.beginFrame();
        in.setKey(k, true);
        w.frames(1);
        in.beginFrame();
        in.setKey(k, false);
        w.frames(1);
    }
    void tap(PadButton b) {
        in.setPadButton(b, true);
        w.frames(2);
        in.setPadButton(b, false);
        w.frames(1);
    }
    bool click(const std::string& name) {
        GameObject* go = w.scene->Find(name);
        Button* b = go ? go->GetComponent<Button>() : nullptr;
        return b && go->activeInHierarchy() && b->Click();
    }
    Button* focused() {
        for (Button* b : gm.controlsMenu->GetComponentsInChildren<Button>())
            if (b->focused) return b;
        return nullptr;
    }
    std::string status() { return gm.controlsScreen->status->text; }
    std::string shown(const std::string& place) {
        for (Button* b : gm.controlsMenu->GetComponentsInChildren<Button>())
            if (b->name() == place) return b->gameObject().GetComponentInChildren<Text>()->text;
        return "?";
    }
    std::string stored() { return w.platform.prefs.GetString(Platform::kBindingsKey); }
};

}  // namespace

TEST_F(Controls, KeysRebindSwapAndCancelWithoutTheMenusTakingThePresses) {
    EXPECT_EQ(shown("controls0Key1"), "Up");
    EXPECT_EQ(shown("controls2Pad"), "left stick left");
    // The focus starts on throttle's first key; Enter listens.
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->name(), "controls0Key1");
    tap(Key::Enter);
    EXPECT_TRUE(gm.controlsScreen->listening()) << "Enter itself is not taken as the new key";
    EXPECT_EQ(status(), "Press a key for throttle (Escape cancels)");
    tap(Key::I);
    EXPECT_EQ(status(), "I is now throttle");
    EXPECT_EQ(shown("controls0Key1"), "I");
    EXPECT_NE(stored().find("throttle=key I"), std::string::npos) << "kept with the settings";

    // Down, bound now to a key the menus also read, is taken by the screen, not the focus.
    tap(Key::Enter);
    tap(Key::Down);
    EXPECT_EQ(status(), "Down was reverse's: swapped, reverse is now I");
    EXPECT_EQ(shown("controls1Key1"), "I");
    EXPECT_EQ(focused()->name(), "controls0Key1");

    // Escape while listening cancels and stays; Escape again goes back to the options.
    tap(Key::Enter);
    tap(Key::Escape);
    EXPECT_EQ(status(), "Nothing changed");
    EXPECT_TRUE(gm.controlsMenu->activeInHierarchy());
    // Enter bound as a key does not make the screen listen again on the same press.
    tap(Key::Enter);
    tap(Key::Enter);
    EXPECT_EQ(status(), "Enter is now throttle");
    EXPECT_FALSE(gm.controlsScreen->listening());
    tap(Key::Escape);
    EXPECT_TRUE(gm.optionsMenu->activeInHierarchy());
    EXPECT_FALSE(gm.controlsMenu->activeInHierarchy());
}

TEST_F(Controls, APadRebindsItsPlaceFromAButtonOrAStickAndBCancels) {
    // Right twice to throttle's pad place: the stick held over frames steps once, as the d-pad.
    in.setPad(PadAxis::LeftX, 0.9f);
    w.frames(3);
    in.setPad(PadAxis::LeftX, 0);
    w.frames(1);
    ASSERT_EQ(focused()->name(), "controls0Key2");
    tap(PadButton::DpadRight);
    ASSERT_EQ(focused()->name(), "controls0Pad");
    tap(PadButton::South);
    ASSERT_TRUE(gm.controlsScreen->listening()) << "the A that chose it is not the new input";
    tap(PadButton::RightShoulder);
    EXPECT_EQ(status(), "RB is now throttle");

    // A stick pushed down binds its lower half.
    tap(PadButton::South);
    in.setPad(PadAxis::RightY, 0.9f);
    w.frames(1);
    in.setPad(PadAxis::RightY, 0);
    w.frames(1);
    EXPECT_EQ(status(), "right stick down is now throttle");
    EXPECT_EQ(shown("controls0Pad"), "right stick down");

    // Start is refused (it pauses), B cancels and then goes back.
    tap(PadButton::South);
    tap(PadButton::Start);
    EXPECT_EQ(status(), "Start pauses the game");
    tap(PadButton::South);
    tap(PadButton::East);
    EXPECT_EQ(status(), "Nothing changed");
    tap(PadButton::East);
    EXPECT_TRUE(gm.optionsMenu->activeInHierarchy());

    // Back to the defaults from the button.
    ASSERT_TRUE(click("optionsControls"));
    w.frames(1);
    ASSERT_TRUE(click("controlsDefaults"));
    EXPECT_EQ(shown("controls0Pad"), "RT");
    EXPECT_EQ(w.platform.input.bindings, defaultBindings());
}

TEST_F(Controls, TheReboundKeyDrivesTheRunAndTheOldOneNoLonger) {
    ASSERT_TRUE(click("controls0Key1"));
    w.frames(1);
    tap(Key::I);
    ASSERT_TRUE(click("controls0Key2"));
    w.frames(1);
    tap(Key::O);
    ASSERT_EQ(status(), "O is now throttle");
    tap(Key::Escape);
    tap(Key::Escape);
    ASSERT_TRUE(gm.mainMenu->activeSelf());

    gm.startGame();
    for (int f = 0; f < 10 && (!L.run->currentActveh || L.run->activate); ++f) w.frames(1);
    ASSERT_TRUE(L.run->currentActveh);
    GameObject& car = *L.run->currentActveh;
    auto moved = [&](Key k) {
        const Vec3 from = car.transform().position();
        in.setKey(k, true);
        w.run(1.5f);
        in.setKey(k, false);
        w.run(1.5f);  // roll out
        Vec3 d = car.transform().position() - from;
        d.y = 0;
        return glm::length(d);
    };
    EXPECT_LT(moved(Key::Up), 0.5f) << "Up is no throttle key any more";
    EXPECT_GT(moved(Key::I), 3.0f);
}
