/*
 * Drives a simple vehicle from the virtual axes. Start gathers the wheels and the body; Update
 * then steers the front wheels and lines their visible models up with them each frame, while
 * FixedUpdate hands the axes to Move. Move stores the clamped throttle and brake, ApplyDrive turns
 * them into wheel torques, and CapSpeed pushes, slows or limits the body directly.
 */
#include "vehicles/RearWheelDrive.h"

#include <algorithm>
#include <cstdint>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/wheel_collider.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

namespace {
constexpr float kMsToMph = 2.2369363f;
constexpr float kMsToKph = 3.6f;
}  // namespace

void RearWheelDrive::Start() {
    wheels.clear();
    for (WheelCollider* w : gameObject().GetComponentsInChildren<WheelCollider>())
        wheels.push_back(w);
    m_Rigidbody = GetComponent<Rigidbody>();
    m_CurrentTorque = 0;
    if (!m_Rigidbody) Log::warning("RearWheelDrive " + name() + ": no rigid body");
    shadow_ = GetComponent<TrackerShadow>();
    if (const GameObject* shape = wheelShape.get()) {
        for (auto& w : wheels) {
            GameObject* model = scene().Instantiate(*shape, &w->transform());
            // Update takes child 0 of each wheel as its model, so the model must stay first.
            model->transform().SetSiblingIndex(0);
            // The models exist only now: the recorder learns of their spin here.
            if (auto* anim = model->GetComponent<Animator>(); anim && shadow_) {
                // While this animator is enabled, Update skips the model, which would then no
                // longer follow its wheel; a replay switches it on.
                anim->setEnabled(false);
                shadow_->wheelsAnim.emplace_back(anim);
            }
        }
    }
}

void RearWheelDrive::Update() {
    const float angle = maxAngle * platform().input.GetAxis("Horizontal");
    for (auto& ref : wheels) {
        WheelCollider* w = ref.get();
        if (!w) continue;
        // Front wheels are told by their local z, not by their index: one at z = 1.2 steers, one
        // at z = -1.3 is left alone.
        if (w->transform().localPosition().z > 0) w->steerAngle = angle;
        if (wheelShape && w->transform().childCount() > 0) {
            Transform* model = w->transform().GetChild(0);
            // A replay's spin animation has the model.
            if (const auto* anim = model->gameObject().GetComponent<Animator>();
                anim && anim->isActiveAndEnabled())
                continue;
            Vec3 p;
            Quat q;
            w->GetWorldPose(p, q);
            model->setPositionAndRotation(p, q);
        }
    }
}

void RearWheelDrive::FixedUpdate() {
    // There is no driver control on this vehicle to write the recorded speed.
    if (TrackerShadow* ts = shadow_.get(); ts && ts->record && m_Rigidbody)
        ts->speed = static_cast<std::int32_t>(glm::length(m_Rigidbody->velocity()) * kMsToKph);
    if (DriverSeat* ds = GetComponent<DriverSeat>()) ds->feed();
    Input& in = platform().input;
    // The vertical axis goes in twice because Move splits it by sign: at -0.4 the throttle is 0
    // and the brake 0.4.
    Move(in.GetAxis("Horizontal"), in.GetAxis("Vertical"), in.GetAxis("Vertical"));
}

float RearWheelDrive::CurrentSpeed() const {
    const Rigidbody* rb = m_Rigidbody.get();
    return rb ? glm::length(rb->velocity()) * kMsToMph : 0.0f;
}

void RearWheelDrive::Move(float steering, float accel, float footbrake) {
    (void)std::clamp(steering, -1.0f, 1.0f);  // steering is the per-frame step's
    accelInput_ = std::clamp(accel, 0.0f, 1.0f);
    brakeInput_ = -std::clamp(footbrake, -1.0f, 0.0f);
    // The inputs are stored first, so AccelInput and BrakeInput answer even without a body; the
    // two calls below dereference it unchecked.
    if (!m_Rigidbody) return;
    ApplyDrive(accelInput_, brakeInput_);
    CapSpeed();
}

void RearWheelDrive::ApplyDrive(float accel, float footbrake) {
    // A missing wheel gives null, so a vehicle with fewer than four wheels is driven on those it
    // has.
    auto at = [&](int i) -> WheelCollider* {
        return i < static_cast<int>(wheels.size()) ? wheels[std::size_t(i)].get() : nullptr;
    };
    switch (m_CarDriveType) {
        case CarDriveType::FrontWheelDrive:
        case CarDriveType::RearWheelDrive: {
            const int first = m_CarDriveType == CarDriveType::FrontWheelDrive ? 0 : 2;
            for (int i = first; i < first + 2; ++i)
                if (WheelCollider* w = at(i)) w->motorTorque = m_CurrentTorque * 0.5f * accel;
            break;
        }
        case CarDriveType::FourWheelDrive:
            for (int i = 0; i < 4; ++i)
                if (WheelCollider* w = at(i)) w->motorTorque = m_CurrentTorque * 0.25f * accel;
            break;
    }
    const Rigidbody& rb = *m_Rigidbody;
    for (int i = 0; i < 4; ++i) {
        WheelCollider* w = at(i);
        if (!w) continue;
        // Footbrake brakes only when the vehicle moves forwards faster than 5 mph; otherwise it
        // reverses. An input of 0.5 gives half of m_BrakeTorque at 10 mph forwards, but half of
        // m_ReverseTorque backwards at 3 mph. Testing the speed first avoids taking the angle of a
        // near-zero velocity.
        if (CurrentSpeed() > 5 && angleBetween(transform().forward(), rb.velocity()) < 50) {
            w->brakeTorque = m_BrakeTorque * footbrake;
        } else if (footbrake > 0) {
            w->brakeTorque = 0;
            w->motorTorque = -(m_ReverseTorque * footbrake);
        }
    }
}

void RearWheelDrive::CapSpeed() {
    Rigidbody& rb = *m_Rigidbody;
    const Vec3 v = rb.velocity();
    const float s = glm::length(v);
    const Vec3 f = transform().forward();
    // The coasting drag divides by accelerationSpeed; a zero there would be an infinite force.
    const bool canCoast = accelerationSpeed > 0;
    // The order matters: above the top speed the velocity is only scaled back, keeping its
    // direction, and nothing is added in that step. A top speed of 200 mph holds the body at about
    // 89.4 m/s.
    switch (m_SpeedType) {
        case SpeedType::MPH:
            if (s * kMsToMph > m_Topspeed)
                rb.setVelocity((m_Topspeed / kMsToMph) * glm::normalize(v));
            else if (accelInput_ > 0 && brakeInput_ > -1)
                rb.AddForce(f * accelerationSpeed, ForceMode::Acceleration);
            else if (s * kMsToMph > 50 && accelInput_ == 0 && canCoast)
                rb.AddForce(-f * (s * kMsToMph) / (accelerationSpeed * 5), ForceMode::Acceleration);
            break;
        case SpeedType::KPH:
            if (s * kMsToKph > m_Topspeed)
                rb.setVelocity((m_Topspeed / kMsToKph) * glm::normalize(v));
            else if (accelInput_ > 0 && brakeInput_ > -1)
                rb.AddForce(f * accelerationSpeed, ForceMode::Acceleration);
            else if (s * kMsToKph > 60 && accelInput_ == 0 && canCoast)
                rb.AddForce(-f * s / (accelerationSpeed * 5), ForceMode::Acceleration);
            break;
    }
}

// The push grows with speed and follows the vehicle's own down direction: at 20 m/s and
// m_Downforce 100 it is 2000, at rest nothing.
void RearWheelDrive::AddDownForce() {
    WheelCollider* w0 = wheels.empty() ? nullptr : wheels[0].get();
    Rigidbody* rb = w0 ? w0->attachedRigidbody() : nullptr;
    if (!rb) return;
    rb->AddForce(-transform().up() * m_Downforce * glm::length(rb->velocity()));
}

void RearWheelDrive::OnCloned(const CloneMap& m) {
    for (auto& w : wheels) m.fix(w);
    m.fix(wheelShape);
    m.fix(m_Rigidbody);
    m.fix(shadow_);
}

}  // namespace tv
