#pragma once
// From above every vehicle is a box, and which end is its nose hard to tell: the driven one
// carries a white arrowhead on its roof, pointing the way it faces, in the top-down view.
#include "platform/camera_rig.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

class VehsMonitor;

class NoseMark : public ComponentT<NoseMark> {
  public:
    Ref<VehsMonitor> run;  // its active vehicle carries the mark
    Ref<CameraRig> rig;    // shown while it looks from above
    Ref<Renderer> mark;    // a unit arrowhead along +z, 1 m wide and long, scaled to the roof

    // The arrowhead's mesh: a dark outline with a white face 1 cm above it.
    static MeshPtr buildMesh();

    void LateUpdate() override;
    void OnDisable() override;
    void OnCloned(const CloneMap& m) override;

  private:
    Ref<GameObject> measured_;
    Vec3 at_{0}, scale_{1};  // on the measured vehicle, in its own axes
};

}  // namespace tv
