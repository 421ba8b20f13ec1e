#pragma once
// Sits on the finish arrow's model, under the arrow: leans the model's top towards the main
// camera when the camera sees it from low down, so a flat arrow seen from behind a vehicle
// still shows its shape, and grows it when seen from far (top-down), so it keeps a readable
// size. The model keeps pointing where the arrow points.
#include "platform/scene.h"

namespace tv {

class arrowLean : public ComponentT<arrowLean> {
  public:
    float minView = 28;      // (degrees) the least angle from which the camera sees the top
    float maxLean = 25;      // (degrees)
    float fullSizeAt = 16;   // (m) from the camera; further away the model grows ...
    float maxGrowth = 1.7f;  // ... up to this many times its size

    void LateUpdate() override;
};

}  // namespace tv
