#pragma once
// Our own wheel: a ray along the suspension finds the ground, a spring-damper carries the
// body, and the tyre force comes from slip through friction curves. The wheel keeps its
// own spin rate. It acts on the nearest body above it and only while that body is dynamic.
#include "platform/physics.h"

namespace tv {

// Tyre force share against slip: rises to (extremumSlip, extremumValue), eases to
// (asymptoteSlip, asymptoteValue), flat beyond; zero slope at both points. Times stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
};

// The suspension spring. targetPosition is where the wheel rests under its sprung load:
// 0 fully compressed, 1 fully extended.
struct JointSpring {
    float spring = 35000;  // N/m
    float damper = 4500;   // N·s/m
    float targetPosition = 0.5f;
};

struct WheelHit {
    Vec3 point{0};
    Vec3 normal{0};  // zero when the wheel is in the air
    Vec3 forwardDir{0};
    Vec3 sidewaysDir{0};
    float force = 0;  // suspension force (N)
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

// Pure tyre maths, usable without a world.
namespace wheelmath {
// Curve value (times stiffness) for |slip|.
float evaluate(const WheelFrictionCurve& c, float slip);
// Below this ground speed (m/s) slips are taken against it instead, so a wheel at rest has
// finite slip.
constexpr float kMinSlipSpeed = 1.0f;
// (ω·r − v_long) / max(|v_long|, kMinSlipSpeed)
float forwardSlip(float surfaceSpeed, float groundSpeedAlong);
// Slip angle (radians) of the lateral speed against the longitudinal one.
float sidewaysSlip(float groundSpeedAcross, float groundSpeedAlong);
// Scales both forces so that (fx / maxX)² + (fy / maxY)² ≤ 1.
void frictionCircle(float& fx, float& fy, float maxX, float maxY);
// Shares of `totalMass` carried by wheels at horizontal offsets (x, z) from the centre of
// mass, balanced so the loads have no moment about it; even split if the layout is
// degenerate. Shares are never negative.
std::vector<float> sprungMasses(const std::vector<Vec2>& offsets, float totalMass);
}  // namespace wheelmath

class WheelCollider : public ComponentT<WheelCollider> {
  public:
    WheelCollider() = default;
    WheelCollider(const WheelCollider& o);
    ~WheelCollider() override;

    // Settings, read every step.
    Vec3 center{0};                   // suspension top, in the object's axes
    float radius = 0.5f;              // m
    float suspensionDistance = 0.3f;  // m of travel
    JointSpring suspensionSpring;
    float forceAppPointDistance = 0;  // m above the contact where the forces act
    float mass = 20;                  // kg, of the wheel (sets its spin inertia)
    float wheelDampingRate = 0.25f;   // N·m·s of spin damping
    WheelFrictionCurve forwardFriction;
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    // Driver input, read every step.
    float motorTorque = 0;  // N·m, positive drives forward
    float brakeTorque = 0;  // N·m, ≥ 0
    float steerAngle = 0;   // degrees about the suspension axis, positive to the right

    // Spin rate in revolutions per minute.
    float rpm() const;
    bool isGrounded() const { return grounded_; }
    // Share of the body's mass this wheel carries, from the layout of the body's wheels.
    float sprungMass() const { return sprungMass_; }
    // Pose of the wheel model: suspension travel, steer and spin.
    void GetWorldPose(Vec3& pos, Quat& rot) const;
    // False (and a zeroed hit) while in the air.
    bool GetGroundHit(WheelHit& hit) const;
    // The body the wheel acts on (nearest in the object or its ancestors).
    Rigidbody* attachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class phys::WorldImpl;
    // One step of the wheel on its body, before the body is integrated.
    void simulate(PhysicsWorld& world, Rigidbody& body, float dt);
    void setSprungMass(float m, int wheelsOnBody) {
        sprungMass_ = m;
        wheelCount_ = wheelsOnBody;
    }

    float omega_ = 0;        // rad/s
    float spinAngle_ = 0;    // rad, for the model pose
    float compression_ = 0;  // m from full extension
    bool grounded_ = false;
    float sprungMass_ = 0;
    int wheelCount_ = 1;
    WheelHit hit_;
    Ref<Collider> hitCollider_;
    PhysicsWorld* world_ = nullptr;
    bool registered_ = false;
};

}  // namespace tv
