#pragma once
// Sits on the finish arrow's model, under the arrow: places the model where it never covers
// the vehicle or the road ahead of it, and turns it so its top faces the main camera. The
// model keeps pointing where the arrow points (plan view yaw unchanged).
// - Seen along the street (third person): over the vehicle, lifted to just above the
//   horizon (into the sky between the buildings), below the display's top plates. Seen from
//   below, it leans its head up until its top shows, so it still reads as pointing away.
// - Seen from above (top-down): beside the road already driven, just behind the vehicle,
//   grown when far so it keeps a readable size.
// - In between (the camera lifted over a vehicle backed to a wall): held at the top band.
#include "platform/scene.h"

namespace tv {

class arrowLean : public ComponentT<arrowLean> {
  public:
    float minView = 28;         // (degrees) the least angle from which the camera sees the top
    float maxLean = 70;         // (degrees)
    float fullSizeAt = 16;      // (m) from the camera; further away the model grows ...
    float maxGrowth = 1.7f;     // ... up to this many times its size
    float minScale = 0.35f;     // shrunk at most this far to fit between horizon and display
    float bandTop = 0.885f;     // (viewport, y up) the highest the model reaches: under the plates
    float maxTall = 0.16f;      // (viewport) the most it takes up and down ...
    float maxWide = 0.22f;      // ... and across
    float horizonGap = 0.012f;  // (viewport) kept above the horizon
    float steepView = 50;       // (degrees) a camera looking down more: the view from above
    float behindGap = 1.2f;     // (m) from the vehicle's back to the model, seen from above
    float follow = 10;          // (1/s) share of a change of place taken per second

    void LateUpdate() override;

  private:
    struct Extent {
        float lo = 0, hi = 0;  // (viewport y) of the model's corners
        float wide = 0;        // (viewport x) across them
    };
    Extent measure() const;
    void lean(const Vec3& camPos);
    Vec3 offset_{0};  // from the arrow to the model, as placed last
    const void* vehicle_ = nullptr;
    bool placed_ = false;
};

}  // namespace tv
