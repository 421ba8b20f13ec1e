#pragma once
// The gallery's orthographic camera, kept at the canvas's scale whatever the window's shape:
// the canvas fits its 1280 x 720 into the window, so in a window narrower than 16:9 it is
// shown smaller and the view must take in more, or the display vehicles drift off their
// captions.
#include "platform/scene.h"

namespace tv {

class Camera;

class GalleryLens : public ComponentT<GalleryLens> {
  public:
    Ref<Camera> lens;             // its aspect follows the screen, which the 3D view is drawn at
    float canvasHalfHeight = 12;  // metres the canvas's half height covers in a 16:9 window

    void Update() override;
    void OnCloned(const CloneMap& m) override { m.fix(lens); }
};

}  // namespace tv
