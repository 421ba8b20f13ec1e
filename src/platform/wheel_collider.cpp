#include "platform/wheel_collider.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/physics_backend.h"

namespace tv {

namespace {
constexpr float kSteepestContactCos = 0.5f;  // cos 60 degrees
}  // namespace

namespace wheelmath {

float evaluate(const WheelFrictionCurve& c, float slip) {
    float s = std::abs(slip);
    float es = std::max(c.extremumSlip, 1e-6f);
    float as = std::max(c.asymptoteSlip, es);
    float v;
    if (s <= es) {
        // Quadratic rise, flat at the extremum.
        float x = s / es;
        v = c.extremumValue * (2 * x - x * x);
    } else if (s < as) {
        float x = (s - es) / (as - es);
        v = c.extremumValue + (c.asymptoteValue - c.extremumValue) * (x * x * (3 - 2 * x));
    } else {
        v = c.asymptoteValue;
    }
    return v * c.stiffness;
}

float forwardSlip(float surfaceSpeed, float groundSpeedAlong) {
    return (surfaceSpeed - groundSpeedAlong) / std::max(std::abs(groundSpeedAlong), kMinSlipSpeed);
}

float sidewaysSlip(float groundSpeedAcross, float groundSpeedAlong) {
    return std::atan2(groundSpeedAcross, std::max(std::abs(groundSpeedAlong), kMinSlipSpeed));
}

void frictionCircle(float& fx, float& fy, float maxX, float maxY) {
    if (!(maxX > 0) || !(maxY > 0)) {
        if (!(maxX > 0)) fx = 0;
        if (!(maxY > 0)) fy = 0;
        return;
    }
    float a = fx / maxX, b = fy / maxY;
    float len2 = a * a + b * b;
    if (len2 > 1) {
        float k = 1 / std::sqrt(len2);
        fx *= k;
        fy *= k;
    }
}

std::vector<float> sprungMasses(const std::vector<Vec2>& offsets, float totalMass) {
    std::size_t n = offsets.size();
    std::vector<float> out(n, n ? totalMass / float(n) : 0);
    if (n < 2) return out;
    // Least-norm loads w with Σw = M, Σw·x = 0, Σw·z = 0: w = Aᵀ (A Aᵀ)⁻¹ b.
    double a[3][3] = {};
    for (const auto& o : offsets) {
        double r[3] = {1, o.x, o.y};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] += r[i] * r[j];
    }
    // Tiny ridge so collinear layouts (a bike, a single axle) still solve.
    double scale = 1e-9 * (a[1][1] + a[2][2] + 1);
    a[1][1] += scale;
    a[2][2] += scale;
    double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                 a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                 a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (std::abs(det) < 1e-12) return out;
    // First column of the inverse times M is all we need (b = (M, 0, 0)).
    double c0 = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    double c1 = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / det;
    double c2 = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double w = totalMass * (c0 + c1 * offsets[i].x + c2 * offsets[i].y);
        out[i] = float(std::max(w, 0.0));
        sum += out[i];
    }
    // Clipping a negative share must not lose mass.
    if (sum > 0)
        for (auto& w : out) w = float(w * totalMass / sum);
    return out;
}

}  // namespace wheelmath

WheelCollider::WheelCollider(const WheelCollider& o)
    : ComponentT<WheelCollider>(o),
      center(o.center),
      radius(o.radius),
      suspensionDistance(o.suspensionDistance),
      suspensionSpring(o.suspensionSpring),
      forceAppPointDistance(o.forceAppPointDistance),
      mass(o.mass),
      wheelDampingRate(o.wheelDampingRate),
      forwardFriction(o.forwardFriction),
      sidewaysFriction(o.sidewaysFriction),
      motorTorque(o.motorTorque),
      brakeTorque(o.brakeTorque),
      steerAngle(o.steerAngle) {}

WheelCollider::~WheelCollider() {
    if (registered_ && world_) world_->backend().removeWheel(*this);
}

void WheelCollider::OnEnable() {
    world_ = PhysicsWorld::of(scene());
    if (world_)
        world_->backend().addWheel(*this);
    else
        Log::warning("WheelCollider on '" + gameObject().name() + "' has no physics world");
}

void WheelCollider::OnDisable() {
    if (registered_ && world_) world_->backend().removeWheel(*this);
    grounded_ = false;
    hit_ = WheelHit{};
    hitCollider_ = nullptr;
}

float WheelCollider::rpm() const {
    return omega_ * 60.0f / (2.0f * 3.14159265f);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
    return gameObject().GetComponentInParent<Rigidbody>();
}

void WheelCollider::GetWorldPose(Vec3& pos, Quat& rot) const {
    const Transform& t = transform();
    Quat q = t.rotation();
    Vec3 up = q * Vec3(0, 1, 0);
    float travel = std::max(suspensionDistance, 0.0f);
    pos = t.TransformPoint(center) - up * (travel - compression_);
    rot = q * glm::angleAxis(steerAngle * kDeg2Rad, Vec3(0, 1, 0)) *
          glm::angleAxis(spinAngle_, Vec3(1, 0, 0));
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_ || !hitCollider_) {
        hit = WheelHit{};
        return false;
    }
    hit = hit_;
    hit.collider = hitCollider_.get();
    return true;
}

void WheelCollider::simulate(PhysicsWorld& world, Rigidbody& body, float dt) {
    const Transform& t = transform();
    Quat q = t.rotation();
    Vec3 up = q * Vec3(0, 1, 0);
    Vec3 top = t.TransformPoint(center);
    float r = std::max(radius, 1e-3f);
    float travel = std::max(suspensionDistance, 0.0f);
    float inertia = std::max(0.5f * mass * r * r, 1e-3f);
    float brakeLeft = std::max(brakeTorque, 0.0f) * dt / inertia;  // rad/s the brake may remove
    auto brake = [&](float w) {
        float used = std::min(std::abs(w), brakeLeft);
        brakeLeft -= used;
        return w - std::copysign(used, w);
    };
    float damp = std::min(std::max(wheelDampingRate, 0.0f) * dt / inertia, 1.0f);

    RaycastHit rh;
    bool hit = world.Raycast(top, -up, rh, travel + r, kDefaultRaycastLayers,
                             QueryTriggerInteraction::Ignore, &body);
    // A wall (steeper than 60 degrees) cannot carry a wheel: a vehicle knocked nose-up against
    // one would otherwise spring and drive off it, up the wall and over.
    const Vec3 g0 = world.gravity();
    const float gl = glm::length(g0);
    if (hit && gl > 0 && glm::dot(rh.normal, -g0 / gl) < kSteepestContactCos) hit = false;
    if (!hit) {
        grounded_ = false;
        compression_ = 0;
        hit_ = WheelHit{};
        hitCollider_ = nullptr;
        omega_ = brake(omega_ + motorTorque * dt / inertia);
        omega_ -= omega_ * damp;
        spinAngle_ = std::fmod(spinAngle_ + omega_ * dt, 2 * 3.14159265f);
        return;
    }

    // Suspension: preloaded so the sprung load rests at the target position.
    float c = travel + r - rh.distance;  // compression from full extension
    compression_ = std::clamp(c, 0.0f, travel);
    float restC = (1 - clamp01(suspensionSpring.targetPosition)) * travel;
    Vec3 groundVel = rh.rigidbody ? rh.rigidbody->GetPointVelocity(rh.point) : Vec3(0);
    Vec3 rel = body.GetPointVelocity(rh.point) - groundVel;
    float compressSpeed = -glm::dot(rel, up);
    float g = glm::length(world.gravity());
    float spring = std::max(suspensionSpring.spring, 0.0f);
    float load = sprungMass_ * g + spring * (c - restC) +
                 std::max(suspensionSpring.damper, 0.0f) * compressSpeed;
    if (c > travel) load += 10 * spring * (c - travel);  // bump stop
    load = std::max(load, 0.0f);

    // Tyre frame on the ground plane.
    Vec3 n = rh.normal;
    Vec3 fwd = q * glm::angleAxis(steerAngle * kDeg2Rad, Vec3(0, 1, 0)) * Vec3(0, 0, 1);
    fwd -= n * glm::dot(fwd, n);
    float fl = glm::length(fwd);
    fwd = fl > 1e-6f ? fwd / fl : q * Vec3(0, 0, 1);
    Vec3 side = glm::cross(n, fwd);
    float vLong = glm::dot(rel, fwd);
    float vLat = glm::dot(rel, side);
    // The mass the contact moves along a direction: the body's, lessened by how easily the
    // push turns it, and shared with the body's other wheels, which push in the same step.
    // Sharing it keeps the wheels together from overshooting (the car jitters otherwise).
    Vec3 inertiaDiag = glm::max(body.inertiaTensor(), Vec3(1e-6f));
    Quat toBody = glm::inverse(body.rotation());
    Vec3 arm = rh.point - body.worldCenterOfMass();
    float share = float(std::max(wheelCount_, 1));
    auto contactMass = [&](const Vec3& dir) {
        Vec3 a = toBody * glm::cross(arm, dir);
        float k = 1 / body.mass() + glm::dot(a * a, 1.0f / inertiaDiag);
        return 1 / (k * share);
    };
    float meffLong = contactMass(fwd);
    float meffLat = contactMass(side);

    // Longitudinal: drive and brake the spin first, then let the tyre pull it towards rolling.
    float w1 = brake(omega_ + motorTorque * dt / inertia);
    bool brakeHolds = w1 == 0 && brakeLeft > 0;
    float u = w1 * r - vLong;
    float sF = wheelmath::forwardSlip(w1 * r, vLong);
    float fx = std::copysign(load * wheelmath::evaluate(forwardFriction, sF), u);
    // Never more than what brings the slip to zero within this step.
    float spinTerm = brakeHolds ? 0.0f : r * r / inertia;
    float fLock = u / (dt * (spinTerm + 1 / meffLong));
    if (std::abs(fx) > std::abs(fLock)) fx = fLock;

    float sS = wheelmath::sidewaysSlip(vLat, vLong);
    float fyMax = load * wheelmath::evaluate(sidewaysFriction, sS);
    float fy = -std::clamp(vLat * meffLat / dt, -fyMax, fyMax);

    wheelmath::frictionCircle(fx, fy,
                              load * forwardFriction.extremumValue * forwardFriction.stiffness,
                              load * sidewaysFriction.extremumValue * sidewaysFriction.stiffness);

    float w2 = w1 - fx * r * dt / inertia;
    if (brakeHolds || brakeLeft > 0) w2 = brake(w2);
    omega_ = w2 - w2 * damp;
    spinAngle_ = std::fmod(spinAngle_ + omega_ * dt, 2 * 3.14159265f);

    Vec3 wheelBase = top - up * (travel - compression_) - up * r;
    Vec3 at = wheelBase + up * forceAppPointDistance;
    Vec3 force = up * load + fwd * fx + side * fy;
    body.AddForceAtPosition(force, at);
    if (rh.rigidbody && !rh.rigidbody->isKinematic())
        rh.rigidbody->AddForceAtPosition(-force, rh.point);

    grounded_ = true;
    hit_.point = rh.point;
    hit_.normal = n;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.force = load;
    hit_.forwardSlip = sF;
    hit_.sidewaysSlip = sS;
    hitCollider_ = rh.collider;
}

}  // namespace tv
