#include "shell/minimapCamera.h"

#include <algorithm>
#include <cmath>

namespace tv {

void minimapCamera::Start() {
    // The city's bounds, whatever the scene set.
    minX = -476.5f;
    maxX = 140.5f;
    minZ = -215.0f;
    maxZ = 100.0f;
}

void minimapCamera::Update() {
    Transform& tr = transform();
    Vec3 p = tr.position();
    if (GameObject* t = target.get()) {
        Vec3 tp = t->transform().position();
        Vec3 goal(tp.x, kHeight, tp.z);
        p += (goal - p) * std::clamp(m_speed, 0.0f, 1.0f);
    }
    p.x = std::clamp(p.x, minX, maxX);
    p.z = std::clamp(p.z, minZ, maxZ);
    tr.setPosition(p);
    if (GameObject* view = turnWith.get()) {
        // The view's heading on the ground; looking straight down, its top edge gives it.
        const Transform& vt = view->transform();
        Vec3 h = vt.forward();
        if (h.x * h.x + h.z * h.z < 0.01f) h = vt.up();
        if (h.x * h.x + h.z * h.z > 1e-6f)
            tr.setRotation(quatFromEuler(Vec3(90, glm::degrees(std::atan2(h.x, h.z)), 0)));
    }
}

}  // namespace tv
