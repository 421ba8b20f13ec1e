/*
 * Turns driver input into wheel torque, steering and body forces. Move is one control step: it
 * poses the wheel meshes, clamps and stores the inputs, steers, drives, caps the speed, sets the
 * hand brake and presses the body down. Its last act adjusts m_CurrentTorque from wheel slip,
 * which the following step's ApplyDrive uses. Awake and Start must come first, since they find the
 * body and set the torque and friction. The braking, dirt and skid methods are separate calls that
 * work on the same wheels.
 */
#include "vehicles/CarController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "vehicles/CarUserControl.h"
#include "vehicles/WheelEffects.h"

namespace tv {

namespace {
constexpr float kMsToMph = 2.2369363f;
constexpr float kMsToKph = 3.6f;
}  // namespace

WheelCollider* CarController::wheel(int i) const {
    WheelCollider* w = (i >= 0 && i < static_cast<int>(m_WheelColliders.size()))
                           ? m_WheelColliders[static_cast<std::size_t>(i)].get()
                           : nullptr;
    // Each missing wheel is reported once, by a bit per index: wheel 2 sets 1u << 2 = 4. Indices
    // stop below 31 because coastingDivisorOk uses bit 31 for its own warning.
    if (!w && i >= 0 && i < 31 && !(missingWarned_ & (1u << i))) {
        missingWarned_ |= 1u << i;
        Log::warning("CarController " + name() + ": no wheel collider " + std::to_string(i) +
                     ", skipped");
    }
    return w;
}

void CarController::Awake() {
    m_Rigidbody = GetComponent<Rigidbody>();
    m_Car = GetComponent<CarUserControl>();
}

void CarController::Start() {
    for (int i = 0; i < WheelNum; ++i) {
        WheelCollider* w = wheel(i);
        if (!w) continue;
        // Sideways grip takes over the forward curve too, so any sideways curve set on the
        // collider is replaced.
        WheelFrictionCurve c = w->forwardFriction;
        c.stiffness = realAcceleration;
        w->forwardFriction = c;
        w->sidewaysFriction = c;
    }
    if (WheelCollider* w0 = wheel(0))
        if (Rigidbody* rb = w0->attachedRigidbody()) rb->setCenterOfMass(m_CentreOfMassOffset);
    // So large that any real pull locks the wheels: a hand brake of 0.01 still gives about 3.4e36.
    m_MaxHandbrakeTorque = std::numeric_limits<float>::max();
    // Traction control holds back its share of the torque at the start: 1000 with
    // m_TractionControl 0.25 begins at 750, and AdjustTorque can raise it to the full 1000 later.
    m_CurrentTorque = m_FullTorqueOverAllWheels - m_TractionControl * m_FullTorqueOverAllWheels;
    if (Rigidbody* rb = m_Rigidbody.get())
        rb->setDrag(mover);
    else
        Log::warning("CarController " + name() + ": no rigid body");
}

float CarController::CurrentSpeed() const {
    const Rigidbody* rb = m_Rigidbody.get();
    // Length of the whole velocity, so it is positive in reverse as well and includes falling: 10
    // m/s gives 36 km/h.
    return rb ? glm::length(rb->velocity()) * kMsToKph : 0.0f;
}

Vec3 CarController::CurrentVelocity() const {
    const Rigidbody* rb = m_Rigidbody.get();
    return rb ? rb->velocity() : Vec3(0);
}

void CarController::setSteerSpeed(float v) {
    steerSpeed = std::clamp(v, 0.001f, 1.0f);
}

void CarController::Move(float steering, float accel, float footbrake, float handbrake) {
    // SteerHelper and CapSpeed dereference the body unchecked and rely on this test.
    if (!m_Rigidbody) return;
    for (int i = 0; i < WheelNum; ++i) {
        WheelCollider* w = wheel(i);
        GameObject* mesh = i < static_cast<int>(m_WheelMeshes.size())
                               ? m_WheelMeshes[std::size_t(i)].get()
                               : nullptr;
        // Only the visual pose is skipped here; a wheel without a mesh still steers and drives.
        if (!w || !mesh) continue;
        Vec3 p;
        Quat q;
        w->GetWorldPose(p, q);
        mesh->transform().setPositionAndRotation(p, q);
    }

    steering = std::clamp(steering, -1.0f, 1.0f);
    accelInput_ = std::clamp(accel, 0.0f, 1.0f);
    // The foot brake arrives as -1 to 0 and is stored as 0 to 1, so -0.4 becomes 0.4.
    brakeInput_ = -std::clamp(footbrake, -1.0f, 0.0f);
    handbrakeInput_ = std::clamp(handbrake, 0.0f, 1.0f);

    m_SteerAngle = steering * m_MaximumSteerAngle;
    // A higher steerSpeed pulls the angle from the full one towards the raw input. With a maximum
    // of 25, steering 1 and steerSpeed 0.5, the front wheels get 25 + (1 - 25) * 0.5 = 13 degrees.
    // m_SteerAngle keeps the 25, which CheckForWheelSpin tests.
    const float blended = m_SteerAngle + (steering - m_SteerAngle) * clamp01(steerSpeed);
    for (int i = 0; i < 2; ++i)
        if (WheelCollider* w = wheel(i)) w->steerAngle = blended;

    SteerHelper();
    ApplyDrive(accelInput_, brakeInput_);
    CapSpeed();

    // Must follow ApplyDrive, which zeroes the brake torque of all wheels while reversing and
    // would cancel the hand brake. With the hand brake off this writes 0, so it also clears what
    // brakeHelper left on wheels 2 and 3.
    const float hb = handbrakeInput_ > 0 ? handbrakeInput_ * m_MaxHandbrakeTorque : 0.0f;
    for (int i = 2; i < 4; ++i)
        if (WheelCollider* w = wheel(i)) w->brakeTorque = hb;

    AddDownForce();
    TractionControl();
}

void CarController::SteerHelper() {
    for (int i = 0; i < WheelNum; ++i) {
        WheelCollider* w = wheel(i);
        if (!w) continue;
        WheelHit hit;
        w->GetGroundHit(hit);
        // One wheel off the ground ends the help. m_OldRotation then stays at the last grounded
        // heading, and the next grounded step compares with that.
        if (hit.normal == Vec3(0)) return;  // airborne: no grip to turn the motion with
    }
    const float yaw = transform().eulerAngles().y;
    // Turns the velocity along with part of the body's turn: yaw from 90 to 92 with m_SteerHelper
    // 0.5 rotates it by 1 degree. The limit of 10 skips sudden jumps and the wrap from 359 to 1,
    // which would read as a turn of -358.
    if (std::fabs(m_OldRotation - yaw) < 10.0f) {
        const float turn = (yaw - m_OldRotation) * m_SteerHelper;
        Rigidbody& rb = *m_Rigidbody;
        rb.setVelocity(quatFromEuler(Vec3(0, turn, 0)) * rb.velocity());
    }
    m_OldRotation = yaw;
}

void CarController::ApplyDrive(float accel, float footbrake) {
    switch (m_CarDriveType) {
        case CarDriveType::FrontWheelDrive:
        case CarDriveType::RearWheelDrive: {
            const int first = m_CarDriveType == CarDriveType::FrontWheelDrive ? 0 : 2;
            // Two driven wheels share the torque: 1000 at half throttle gives 250 each.
            const float t = m_CurrentTorque * 0.5f * accel;
            for (int i = first; i < first + 2; ++i)
                if (WheelCollider* w = wheel(i)) w->motorTorque = t;
            break;
        }
        case CarDriveType::FourWheelDrive: {
            const float t = m_CurrentTorque * 0.25f * accel;
            for (int i = 0; i < WheelNum; ++i)
                if (WheelCollider* w = wheel(i)) w->motorTorque = t;
            break;
        }
    }
    // A positive foot brake always drives backwards; stopping is the drag's job.
    if (footbrake > 0) {
        // Runs after the throttle torque was set and on every wheel whatever the drive type, so
        // the foot brake wins when both pedals are down.
        for (int i = 0; i < WheelNum; ++i) {
            if (WheelCollider* w = wheel(i)) {
                w->brakeTorque = 0;
                w->motorTorque = -m_ReverseTorque * footbrake;
            }
        }
    }
}

void CarController::CapSpeed() {
    Rigidbody& rb = *m_Rigidbody;
    const Vec3 v = rb.velocity();
    const float s = glm::length(v);
    const Vec3 f = transform().forward();
    switch (m_SpeedType) {
        case SpeedType::MPH:
            // Too fast, the velocity is shortened but keeps its direction. Below that, throttle
            // adds a push of 1 m/s², and coasting above 50 mph adds drag that grows with speed: 60
            // mph with accelerationSpeed 2 gives 60 / 10 = 6 m/s².
            if (s * kMsToMph > m_Topspeed)
                rb.setVelocity((m_Topspeed / kMsToMph) * glm::normalize(v));
            else if (accelInput_ > 0 && handbrakeInput_ < 1 && brakeInput_ > -1)
                rb.AddForce(f, ForceMode::Acceleration);
            else if (s * kMsToMph > 50 && accelInput_ == 0 && coastingDivisorOk())
                rb.AddForce(-f * (s * kMsToMph) / (accelerationSpeed * 5), ForceMode::Acceleration);
            break;
        case SpeedType::KPH: {
            if (s * kMsToKph > m_Topspeed) {
                rb.setVelocity((m_Topspeed / kMsToKph) * glm::normalize(v));
                break;
            }
            if (accelInput_ > 0 && handbrakeInput_ < 1 && brakeInput_ > -1) {
                rb.AddForce(f * accelerationSpeed, ForceMode::Acceleration);
                break;
            }
            // The drag points backwards along the car, so it applies only when the car really
            // rolls forwards; in reverse it would speed the car up. At 72 km/h, which is 20 m/s,
            // it is 20 / 4 = 5 m/s².
            const double along = transform().InverseTransformDirection(v).z;
            if (along > 0.1 && s * kMsToKph > 20 && accelInput_ == 0)
                rb.AddForce(-f * s / 4.0f, ForceMode::Acceleration);
            break;
        }
    }
}

bool CarController::coastingDivisorOk() const {
    // The mile-per-hour coasting drag divides by accelerationSpeed, which defaults to 0: an
    // infinite force would wreck the body, so there is no drag until a template sets it.
    if (accelerationSpeed > 0) return true;
    if (!(missingWarned_ & (1u << 31))) {
        missingWarned_ |= 1u << 31;
        Log::warning("CarController " + name() +
                     ": accelerationSpeed must be positive for MPH coasting drag; none applied");
    }
    return false;
}

void CarController::AddDownForce() {
    WheelCollider* w0 = wheel(0);
    Rigidbody* rb = w0 ? w0->attachedRigidbody() : nullptr;
    if (!rb) return;
    // Grows with speed, so a standing car gets none: m_Downforce 100 at 20 m/s presses with 2000
    // along the car's own down axis.
    rb->AddForce(-transform().up() * m_Downforce * glm::length(rb->velocity()));
}

void CarController::TractionControl() {
    auto watch = [&](int i) {
        WheelCollider* w = wheel(i);
        if (!w) return;
        WheelHit hit;
        w->GetGroundHit(hit);
        // Runs once per driven wheel, so a single step can shift the torque by several increments.
        AdjustTorque(hit.forwardSlip);
    };
    switch (m_CarDriveType) {
        case CarDriveType::FrontWheelDrive:
            watch(0);
            watch(1);
            break;
        case CarDriveType::RearWheelDrive:
            watch(2);
            watch(3);
            break;
        case CarDriveType::FourWheelDrive:
            for (int i = 0; i < WheelNum; ++i) watch(i);
            break;
    }
}

void CarController::AdjustTorque(float forwardSlip) {
    const float d = m_TractionControl * 10;
    // With m_TractionControl 0.5 the increment is 5. Slip at or over the limit lowers the torque,
    // possibly just below zero; from there the next call raises it whatever the slip. Recovery
    // stops at the full torque.
    if (forwardSlip >= m_SlipLimit && m_CurrentTorque >= 0) {
        m_CurrentTorque -= d;
    } else {
        m_CurrentTorque += d;
        if (m_CurrentTorque > m_FullTorqueOverAllWheels)
            m_CurrentTorque = m_FullTorqueOverAllWheels;
    }
}

void CarController::brakeHelper(float brake) {
    // On wheels 0 and 1 this torque lasts until it is set again or ApplyDrive reverses; on 2 and 3
    // the next Move overwrites it.
    for (int i = 0; i < WheelNum; ++i)
        if (WheelCollider* w = wheel(i)) w->brakeTorque = m_BrakeTorque * brake;
}

void CarController::WheelBraker(bool brake, float devide) {
    // Slows the car through body drag instead of wheel torque. A larger devide brakes more gently:
    // stoper 3 with devide 2 gives a drag of 1.5. It must not be 0 while braking.
    if (Rigidbody* rb = m_Rigidbody.get()) rb->setDrag(brake ? stoper / devide : mover);
}

void CarController::dirt(int i) {
    WheelCollider* w = wheel(i);
    if (!w) return;
    WheelHit hit;
    // In the air the dirt effect stays as it was; only a ground contact switches it. A negative
    // index has already left through the null wheel above.
    if (!w->GetGroundHit(hit) || !hit.collider) return;
    WheelEffects* fx = i < static_cast<int>(m_WheelEffects.size())
                           ? m_WheelEffects[std::size_t(i)].get()
                           : nullptr;
    if (!fx) return;
    if (hit.collider->gameObject().CompareTag("slow trap")) {
        // The flag limits the calls to the change of surface, so the effect is not started anew on
        // each contact.
        if (!fx->dirteing) fx->EmitTyreDirt();
    } else if (fx->dirteing) {
        fx->StopTyreDirt();
    }
}

void CarController::CheckForWheelSpin(float localv, bool brake) {
    const bool r = localv < -7;
    AudioSource* skid = nullptr;
    // One skid sound serves all wheels; without a CarUserControl, smoke and trails still work,
    // silently.
    if (CarUserControl* car = m_Car.get()) skid = car->skidAudio.get();
    for (int i = 0; i < WheelNum; ++i) {
        WheelCollider* w = wheel(i);
        if (!w) continue;
        WheelHit hit;
        w->GetGroundHit(hit);
        WheelEffects* fx = i < static_cast<int>(m_WheelEffects.size())
                               ? m_WheelEffects[std::size_t(i)].get()
                               : nullptr;
        const bool slipping =
            std::fabs(hit.forwardSlip) >= m_SlipLimit || std::fabs(hit.sidewaysSlip) >= m_SlipLimit;
        const bool sharp = m_SteerAngle > 19 || m_SteerAngle < -19;
        // Forwards the car must exceed 30 km/h; otherwise localv must be below -7.
        const bool fastEnough = localv > 0 ? CurrentSpeed() > 30 : r;
        // Slip counts only together with a sharp, fast turn, while brake alone is enough, even at
        // a standstill.
        if ((slipping && sharp && fastEnough) || brake) {
            if (fx) fx->EmitTyreSmoke();
            // Restarting a playing loop every step would only stutter.
            if (skid && !skid->isPlaying()) skid->Play();
        } else {
            if (fx && fx->skidding) {
                fx->EndSkidTrail();
                if (skid) skid->Stop();
            }
            if (fx && fx->skidding && skid) skid->Stop();
        }
    }
}

void CarController::OnCloned(const CloneMap& m) {
    // Each list entry is remapped as well, so a copied car works on its own wheels, meshes and
    // effects.
    for (auto& w : m_WheelColliders) m.fix(w);
    for (auto& g : m_WheelMeshes) m.fix(g);
    for (auto& e : m_WheelEffects) m.fix(e);
    m.fix(m_Car);
    m.fix(m_Rigidbody);
}

}  // namespace tv
