#include "vehicles/CarSelfRighting.h"

#include "platform/physics.h"

namespace tv {

void CarSelfRighting::Start() {
    m_Rigidbody = GetComponent<Rigidbody>();
}

void CarSelfRighting::Update() {
    const double now = scene().time().time;
    // Upright is the usual case, and then the body's speed (another object to reach for, on
    // every vehicle each frame) is not needed.
    auto moving = [&] {
        const Rigidbody* rb = m_Rigidbody.get();
        return (rb ? glm::length(rb->velocity()) : 0.0f) > m_VelocityThreshold;
    };
    if (transform().up().y > 0 || moving()) m_LastOkTime = now;
    if (now > m_LastOkTime + m_WaitTime) RightCar();
}

void CarSelfRighting::RightCar() {
    Transform& t = transform();
    t.setPosition(t.position() + Vec3(0, 1, 0));
    t.setRotation(lookRotation(t.forward(), Vec3(0, 1, 0)));
}

void CarSelfRighting::OnCloned(const CloneMap& m) {
    m.fix(m_Rigidbody);
}

}  // namespace tv
