#include "shell/minimapCamera.h"

#include <algorithm>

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
}

}  // namespace tv
