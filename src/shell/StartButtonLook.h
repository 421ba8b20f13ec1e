#pragma once
// Greys the main menu's start button while the carousel shows a spawn count that cannot be
// started yet, so a press that will be refused looks like one before it is made.
#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class GameMonitor;

class StartButtonLook : public ComponentT<StartButtonLook> {
  public:
    Ref<GameMonitor> gameMonitor;
    Ref<Image> image;  // the start button's face
    Color open{0.95f, 0.62f, 0.12f, 1.0f};
    Color closed{0.5f, 0.48f, 0.45f, 1.0f};

    void Update() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
