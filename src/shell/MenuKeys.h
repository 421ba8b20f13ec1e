#pragma once
// The menus without a mouse: Escape pauses a run and steps back out of every screen; Tab or
// the up and down arrows move the focus between the shown buttons, Enter (or Space) presses
// the focused one, and left and right page the spawn-count carousel on the main menu.
#include "platform/scene.h"

namespace tv {

class GameMonitor;
class Button;

class MenuKeys : public ComponentT<MenuKeys> {
  public:
    Ref<GameMonitor> gameMonitor;

    void Update() override;
    void OnCloned(const CloneMap& m) override { m.fix(gameMonitor); }

  private:
    void back(GameMonitor& gm);
    Ref<Button> focus_;
    Ref<GameObject> focusScreen_;  // the screen the focus belongs to
};

}  // namespace tv
