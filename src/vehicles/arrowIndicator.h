#pragma once
// Hides the finish arrow while the finish is both near and in view.
#include "platform/scene.h"

namespace tv {

class Renderer;
class spawner;

class arrowIndicator : public ComponentT<arrowIndicator> {
  public:
    Ref<spawner> Spawner;
    Ref<Renderer> meshRenderer;  // the finish marker's renderer

    void Update() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
