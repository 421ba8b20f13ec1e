#include "vehicles/EasySuspension.h"

#include <cmath>

#include "platform/physics.h"
#include "platform/wheel_collider.h"

namespace tv {

void EasySuspension::Update() {
    // Every vehicle asks each frame: a search through its components would cost more than
    // the rest of this for a replay.
    if (!body_) body_ = GetComponent<Rigidbody>();
    const Rigidbody* rb = body_.get();
    // A kinematic body (a replay) rides on its recording: its springs do nothing.
    if (!rb || rb->isKinematic()) return;
    if (!looked_) {
        looked_ = true;
        for (WheelCollider* wc : gameObject().GetComponentsInChildren<WheelCollider>())
            wheels_.emplace_back(wc);
    }
    const PhysicsWorld* world = PhysicsWorld::of(scene());
    const float g = world ? glm::length(world->gravity()) : 9.81f;
    const float comHeight = rb->centerOfMass().y;
    for (auto& ref : wheels_) {
        WheelCollider* wc = ref.get();
        if (!wc) continue;
        JointSpring sp = wc->suspensionSpring;
        const float m = wc->sprungMass();
        const float root = std::sqrt(m) * naturalFrequency;
        sp.spring = root * root;
        sp.damper = 2 * dampingRatio * std::sqrt(sp.spring * m);
        wc->suspensionSpring = sp;

        const Vec3 local = transform().InverseTransformPoint(wc->transform().position());
        wc->forceAppPointDistance = (comHeight - local.y + wc->radius) - forceShift;
        if (sp.targetPosition > 0 && setSuspensionDistance && sp.spring > 0)
            wc->suspensionDistance = m * g / (sp.targetPosition * sp.spring);
    }
}

}  // namespace tv
