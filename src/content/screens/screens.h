#pragma once
// One builder per screen of the shell. Each makes its screen under the canvas, hidden unless
// it shows from the start, hands the GameMonitor the fields it drives and returns the screen.
// buildShell calls them in the order the screens draw (later ones over earlier ones).
#include <functional>

#include "content/menus.h"
#include "platform/ui_builder.h"

namespace tv {

class GameMonitor;

namespace screens {

// Canvas palette.
constexpr Color kPanel{0.08f, 0.09f, 0.12f, 0.92f};
constexpr Color kBackdrop{0.0f, 0.0f, 0.0f, 0.55f};
constexpr Color kButton{0.95f, 0.62f, 0.12f, 1.0f};
constexpr Color kCaption{0.1f, 0.1f, 0.1f, 1.0f};
constexpr Color kTitle{1.0f, 0.86f, 0.3f, 1.0f};
// Behind labels that sit straight on the 3D view.
constexpr Color kPlate{0.05f, 0.06f, 0.08f, 0.5f};

// Orange buttons with dark captions; form captions in white.
UiStyle shellStyle();

struct ScreenContext {
    UiBuilder& ui;
    GameMonitor* gm = nullptr;
    Transform* canvas = nullptr;
    ShellScene& out;  // the in-run display parts the level builder wires

    Scene& scene() { return ui.scene(); }
    // A screen: a node at the canvas centre.
    GameObject* screen(const std::string& name) { return ui.node(canvas, name); }
};

// A button's handler holds a handle, so a press after the shell is gone does nothing.
std::function<void()> call(GameMonitor* gm, void (GameMonitor::*fn)());

GameObject* buildBackdrop(ScreenContext& c);  // "secondMenu", behind every secondary screen
GameObject* buildLoading(ScreenContext& c);
GameObject* buildMainMenu(ScreenContext& c);
GameObject* buildOptions(ScreenContext& c);
GameObject* buildControls(ScreenContext& c);  // "controlsMenu", opened from the options
GameObject* buildPause(ScreenContext& c);
GameObject* buildGameUI(ScreenContext& c);
GameObject* buildLose(ScreenContext& c);
GameObject* buildCredits(ScreenContext& c);
GameObject* buildRate(ScreenContext& c);
GameObject* buildQuit(ScreenContext& c);
GameObject* buildGallery(ScreenContext& c);
// The "New vehicle unlocked!" notice, over every screen.
GameObject* buildAchievementNotice(ScreenContext& c);

}  // namespace screens
}  // namespace tv
