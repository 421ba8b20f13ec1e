#pragma once
// The arrow that rides on the active vehicle and points at the trip's finish point.
#include "platform/scene.h"

namespace tv {

class finishIndicator : public ComponentT<finishIndicator> {
  public:
    static constexpr float kCloseBy = 30;  // world units

    Ref<GameObject> target;  // the finish point
    Ref<GameObject> arrow;
    bool isCloseby = false;

    void OnEnable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

  private:
    void face();
};

}  // namespace tv
