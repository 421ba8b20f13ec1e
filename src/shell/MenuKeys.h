#pragma once
// The menus without a mouse: Escape pauses a run and steps back out of every screen; Tab or
// the up and down arrows move the focus between the shown buttons, toggles and drop-downs,
// Enter (or Space) presses the focused button, flips a toggle or steps a drop-down on, left
// and right step a focused drop-down, and on the main menu they page the spawn-count
// carousel. A game-service screen (achievements, leaderboards) open over the menus has the
// keys until it closes; Escape closes it. A game pad does the same: the d-pad (or the left stick)
// moves, A presses, B goes back, Start pauses and resumes a run.
#include "platform/input.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace tv {

class GameMonitor;
class Text;
class UIElement;

class MenuKeys : public ComponentT<MenuKeys> {
  public:
    Ref<GameMonitor> gameMonitor;
    // A focused toggle or drop-down shows it by its caption taking this colour (a focused
    // button draws its own outline).
    Color focusColor{1.0f, 0.86f, 0.3f, 1.0f};

    void Update() override;
    void OnCloned(const CloneMap& m) override { m.fix(gameMonitor); }

  private:
    void back(GameMonitor& gm);
    void setFocus(UIElement* e);
    Ref<UIElement> focus_;
    Ref<GameObject> focusScreen_;  // the screen the focus belongs to
    Ref<Text> litCaption_;         // the caption coloured for the focus, and its own colour
    Color captionColor_{};
    // Pad buttons held last frame: a press counts once, on the frame it goes down.
    bool padWas_[static_cast<int>(PadButton::Count)] = {};
};

}  // namespace tv
