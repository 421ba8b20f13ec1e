#pragma once
// Hides the finish arrow while the finish is both near and in view.
#include "platform/scene.h"

namespace tv {

class Renderer;
class finishIndicator;

class arrowIndicator : public ComponentT<arrowIndicator> {
  public:
    Ref<finishIndicator> finInd;  // the indicator whose arrow it hides (the spawner's)
    Ref<Renderer> meshRenderer;   // the finish marker's renderer

    void Update() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
