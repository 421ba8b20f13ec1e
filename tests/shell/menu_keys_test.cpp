// The whole game played from the keyboard: start a run, pause, resume, leave, change the
// options.
#include <gtest/gtest.h>

#include "content/level.h"
#include "platform/camera_rig.h"
#include "platform/game_service.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"
#include "shell/MenuKeys.h"
#include "test_support.h"

using namespace tv;

namespace {

struct Keys {
    tvtest::World& w;
    void tap(Key k) {
        auto& in = w.platform.input;
        in.beginFrame();
        in.setKey(k, true);
        w.scene->step(1.0f / 60.0f);
        in.beginFrame();
        in.setKey(k, false);
        w.scene->step(1.0f / 60.0f);
    }
};

// The whole game, waited on until its main menu shows.
struct KeyboardMenus : ::testing::Test {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    Keys keys{w};
    void SetUp() override {
        w.run(2.2f);
        ASSERT_TRUE(gm.mainMenu->activeSelf());
    }
};

TEST_F(KeyboardMenus, StartPauseResumeAndLeaveWithoutAMouse) {
    keys.tap(Key::Right);
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 1) << "right pages the carousel";
    keys.tap(Key::Left);
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 0);

    // The focus starts on the start button; Tab moves it on and Shift+Tab back.
    Button* start = nullptr;
    for (Button* b : gm.mainMenu->GetComponentsInChildren<Button>())
        if (b->focused) start = b;
    ASSERT_NE(start, nullptr);
    keys.tap(Key::Tab);
    EXPECT_FALSE(start->focused);
    w.platform.input.setKey(Key::Shift, true);
    keys.tap(Key::Tab);
    w.platform.input.setKey(Key::Shift, false);
    EXPECT_TRUE(start->focused);

    keys.tap(Key::Enter);
    EXPECT_TRUE(gm.levelController->activeSelf()) << "Enter started the run";
    EXPECT_TRUE(gm.gameUI->activeSelf());

    keys.tap(Key::Escape);
    EXPECT_TRUE(gm.pauseMenu->activeInHierarchy());
    EXPECT_TRUE(GameMonitor::GlobalVariables::paused(*w.scene));
    EXPECT_FLOAT_EQ(w.scene->time().timeScale, 0.0f);
    keys.tap(Key::Escape);
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*w.scene));
    EXPECT_TRUE(gm.gameUI->activeSelf());

    // Pause again and take the main-menu button with the keys.
    keys.tap(Key::Escape);
    Button* leave = nullptr;
    for (Button* b : gm.pauseMenu->GetComponentsInChildren<Button>())
        if (b->name() == "pauseMainMenu") leave = b;
    ASSERT_NE(leave, nullptr);
    for (int i = 0; i < 5 && !leave->focused; ++i) keys.tap(Key::Down);
    ASSERT_TRUE(leave->focused);
    keys.tap(Key::Enter);
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*w.scene));
    EXPECT_TRUE(gm.mainMenu->activeSelf());
    EXPECT_FALSE(gm.levelController->activeSelf());
}

TEST_F(KeyboardMenus, EveryOptionChangesWithoutAMouse) {
    // START, then OPTIONS below it.
    keys.tap(Key::Down);
    keys.tap(Key::Enter);
    ASSERT_TRUE(gm.optionsMenu->activeInHierarchy());

    Dropdown& quality = *gm.qualityDropDown;
    Toggle& autoQ = *gm.autoQualityToggle;
    Dropdown& camera = *gm.cameraDropDown;
    Toggle& sound = *gm.volumeToggle;
    Dropdown& pedals = *gm.pedalsDropDown;
    auto caption = [](UIElement& e) {
        return e.gameObject().GetComponentsInChildren<Text>(true).at(0);
    };
    MenuKeys* menuKeys = gm.gameObject().GetComponent<MenuKeys>();
    ASSERT_NE(menuKeys, nullptr);
    auto lit = [&](UIElement& e) { return caption(e)->color == menuKeys->focusColor; };

    // The first control has the focus and shows it; left and right step the drop-down.
    keys.tap(Key::Down);
    keys.tap(Key::Up);
    ASSERT_TRUE(lit(quality));
    const int q = quality.value();
    keys.tap(q == 0 ? Key::Right : Key::Left);
    EXPECT_NE(quality.value(), q);
    EXPECT_EQ(w.platform.quality.GetQualityLevel(), quality.value()) << "applied at once";

    struct Step {
        UIElement* control;
        Key key;
    } steps[] = {{&autoQ, Key::Enter}, {&camera, Key::Right}, {&sound, Key::Space}};
    const bool autoWas = autoQ.isOn(), soundWas = sound.isOn();
    for (const Step& s : steps) {
        keys.tap(Key::Down);
        EXPECT_TRUE(lit(*s.control)) << s.control->name();
        EXPECT_FALSE(lit(quality)) << "one focus at a time";
        keys.tap(s.key);
    }
    EXPECT_NE(autoQ.isOn(), autoWas);
    EXPECT_EQ(camera.value(), 1);
    EXPECT_EQ(L.shell.cameraRig->mode, CameraRig::TopDown);
    EXPECT_NE(sound.isOn(), soundWas);
    EXPECT_EQ(w.platform.listenerVolume, sound.isOn() ? 1.0f : 0.0f);
    keys.tap(Key::Enter);
    EXPECT_EQ(camera.value(), 1) << "Enter on a toggle touches nothing else";
    keys.tap(Key::Down);
    EXPECT_TRUE(lit(pedals));
    keys.tap(Key::Right);
    EXPECT_EQ(pedals.value(), 1);
    EXPECT_EQ(w.platform.prefs.GetInt(GameMonitor::Constants::TOUCH_PEDALS), 1);

    // CONTROLS, then BACK beside it; the captions go back to their own colour with the screen.
    keys.tap(Key::Down);
    keys.tap(Key::Down);
    keys.tap(Key::Enter);
    EXPECT_TRUE(gm.mainMenu->activeSelf());
    for (UIElement* e :
         std::initializer_list<UIElement*>{&quality, &autoQ, &camera, &sound, &pedals})
        EXPECT_FALSE(lit(*e)) << e->name();
}

TEST_F(KeyboardMenus, AGameServiceScreenHasTheKeysWhileItIsOpen) {
    gs::LocalGameService* svc = gs::GameServices::local(*w.scene);
    ASSERT_NE(svc, nullptr);
    Button* open = nullptr;
    for (Button* b : gm.mainMenu->GetComponentsInChildren<Button>())
        if (b->name() == "achievementsButton") open = b;
    ASSERT_NE(open, nullptr);

    // Closed by Enter on its own button, and by Escape; the menu behind stays as it was.
    for (Key closing : {Key::Enter, Key::Escape}) {
        open->Click();
        w.frames(2);
        ASSERT_EQ(svc->openScreen(), "Achievements");
        // Down moves among the screen's own buttons (Back and its pager), never the menu's.
        GameObject* screen = w.scene->Find("Achievements");
        ASSERT_NE(screen, nullptr);
        Button* back = screen->GetComponentInChildren<Button>();
        keys.tap(Key::Down);
        for (int i = 0; i < 3 && !back->focused; ++i) keys.tap(Key::Down);
        ASSERT_TRUE(back->focused);
        keys.tap(closing);
        w.frames(1);
        EXPECT_EQ(svc->openScreen(), "") << "closed";
        EXPECT_FALSE(gm.levelController->activeSelf()) << "no run started behind it";
        EXPECT_TRUE(gm.mainMenu->activeSelf());
        EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*w.scene));
    }
}

// Escape on the main menu asks before anything ends; Escape or CANCEL keeps the game, Enter
// on the asked QUIT ends it, and so does the main menu's own QUIT button at once.
TEST_F(KeyboardMenus, QuittingAsksOnEscapeAndEndsOnlyWhenConfirmed) {
    auto buttonOn = [](GameObject& screen, const std::string& name) -> Button* {
        for (Button* b : screen.GetComponentsInChildren<Button>())
            if (b->name() == name) return b;
        return nullptr;
    };
    keys.tap(Key::Escape);
    ASSERT_TRUE(gm.quitMenu->activeInHierarchy());
    EXPECT_FALSE(gm.mainMenu->activeSelf());
    keys.tap(Key::Escape);
    EXPECT_FALSE(gm.quitMenu->activeInHierarchy()) << "a second Escape takes the question back";
    EXPECT_TRUE(gm.mainMenu->activeSelf());

    keys.tap(Key::Escape);
    Button* cancel = buttonOn(*gm.quitMenu, "quitCancel");
    ASSERT_NE(cancel, nullptr);
    for (int i = 0; i < 3 && !cancel->focused; ++i) keys.tap(Key::Right);
    keys.tap(Key::Enter);
    EXPECT_TRUE(gm.mainMenu->activeSelf());
    EXPECT_FALSE(w.platform.quitRequested);

    keys.tap(Key::Escape);
    Button* confirm = buttonOn(*gm.quitMenu, "quitConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->focused) << "the question's first button has the focus";
    keys.tap(Key::Enter);
    EXPECT_TRUE(w.platform.quitRequested);

    w.platform.quitRequested = false;
    keys.tap(Key::Escape);  // back to the main menu
    Button* quit = buttonOn(*gm.mainMenu, "quitButton");
    ASSERT_NE(quit, nullptr);
    quit->Click();
    EXPECT_TRUE(w.platform.quitRequested);
}

// Escape never asks to quit from inside a run: it pauses, and the pause screen's Escape resumes.
TEST_F(KeyboardMenus, EscapeInARunNeverAsksToQuit) {
    keys.tap(Key::Enter);
    ASSERT_TRUE(gm.gameUI->activeSelf());
    for (int i = 0; i < 4; ++i) {
        keys.tap(Key::Escape);
        EXPECT_FALSE(gm.quitMenu->activeInHierarchy());
    }
    EXPECT_TRUE(gm.gameUI->activeSelf());
    EXPECT_FALSE(w.platform.quitRequested);
}

// The same menus from a game pad: the d-pad moves and pages, A presses, Start pauses and
// resumes, B steps back; a held button counts once.
TEST_F(KeyboardMenus, AGamePadUsesTheMenusAndPausesTheRun) {
    auto& in = w.platform.input;
    auto tap = [&](PadButton b) {
        in.setPadButton(b, true);
        w.frames(2);  // held over two frames: still one press
        in.setPadButton(b, false);
        w.frames(1);
    };
    tap(PadButton::DpadRight);
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 1);
    tap(PadButton::DpadLeft);
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 0);
    tap(PadButton::South);
    ASSERT_TRUE(gm.gameUI->activeSelf()) << "A pressed START";
    tap(PadButton::Start);
    EXPECT_TRUE(gm.pauseMenu->activeInHierarchy());
    EXPECT_TRUE(GameMonitor::GlobalVariables::paused(*w.scene));
    tap(PadButton::Start);
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*w.scene));
    tap(PadButton::Start);
    tap(PadButton::East);
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*w.scene)) << "B resumes as Escape does";
    EXPECT_TRUE(gm.gameUI->activeSelf());

    // Pause, down to MAIN MENU, A: back on the main menu; B there asks to quit.
    tap(PadButton::Start);
    Button* leave = nullptr;
    for (Button* b : gm.pauseMenu->GetComponentsInChildren<Button>())
        if (b->name() == "pauseMainMenu") leave = b;
    ASSERT_NE(leave, nullptr);
    for (int i = 0; i < 5 && !leave->focused; ++i) tap(PadButton::DpadDown);
    ASSERT_TRUE(leave->focused);
    tap(PadButton::South);
    EXPECT_TRUE(gm.mainMenu->activeSelf());
    tap(PadButton::East);
    EXPECT_TRUE(gm.quitMenu->activeInHierarchy());
    tap(PadButton::East);
    EXPECT_TRUE(gm.mainMenu->activeSelf());
}

}  // namespace
