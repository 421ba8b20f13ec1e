#include "vehicles/arrowLean.h"

#include <algorithm>
#include <cmath>

#include "platform/render.h"

namespace tv {

void arrowLean::LateUpdate() {
    Transform& tr = transform();
    Transform* parent = tr.parent();
    Camera* cam = Camera::main(scene());
    if (!parent || !cam) return;
    // In the arrow's own frame, so the lean follows the arrow's turn in the same frame.
    const Vec3 d = parent->InverseTransformDirection(cam->transform().position() - tr.position());
    const float grow = std::clamp(glm::length(d) / fullSizeAt, 1.0f, maxGrowth);
    tr.setLocalScale(Vec3(grow));
    const Vec3 flat(d.x, 0, d.z);
    const float across = glm::length(flat);
    if (across < 1e-3f) {
        tr.setLocalRotation(Quat(1, 0, 0, 0));
        return;
    }
    const float seen = glm::degrees(std::atan2(d.y, across));
    const float lean = std::clamp(minView - seen, 0.0f, maxLean);
    const Vec3 axis = glm::cross(Vec3(0, 1, 0), flat / across);
    tr.setLocalRotation(glm::angleAxis(glm::radians(lean), axis));
}

}  // namespace tv
