/*
 * Gives bodies, colliders and hinge joints their settings and passes changes on to the physics
 * backend. Enabling a component looks up its scene's world and registers it there; disabling or
 * destroying it takes it out again. The setters store the value in the component first and call
 * the backend only while rec_ is set, so a component outside a world simply keeps its settings.
 * Copies take over the settings but start with no record, world or velocity. The closest-point and
 * bounds code needs no backend: it works from the collider's own fields and its transform.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/physics_backend.h"

namespace tv {

namespace {

// Returns null when the scene has no world, which leaves the component unregistered but usable.
// The static flag is shared by every caller, so the warning appears once per run and not once per
// component.
PhysicsWorld* findWorld(Component& c) {
    PhysicsWorld* w = PhysicsWorld::of(c.scene());
    if (!w) {
        static bool told = false;
        if (!told) Log::warning("physics component enabled in a scene without a physics world");
        told = true;
    }
    return w;
}

}  // namespace

GameObject* RaycastHit::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}

// ---- Rigidbody ----

Rigidbody::Rigidbody(const Rigidbody& o)
    : ComponentT<Rigidbody>(o),
      mass_(o.mass_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      useGravity_(o.useGravity_),
      kinematic_(o.kinematic_),
      ccd_(o.ccd_),
      constraints_(o.constraints_),
      comSet_(o.comSet_),
      com_(o.com_) {}

Rigidbody::~Rigidbody() {
    // Covers a body destroyed while still registered; one that never got a record or a world has
    // nothing to remove.
    if (rec_ && world_) world_->backend().removeBody(*this);
}

void Rigidbody::OnEnable() {
    world_ = findWorld(*this);
    if (world_) world_->backend().addBody(*this);
}

void Rigidbody::OnDisable() {
    if (rec_ && world_) world_->backend().removeBody(*this);
}

void Rigidbody::setMass(float kg) {
    // Written as a negated test so that NaN is caught along with zero and negative masses.
    // AddForce() divides by mass_, so it must stay above zero.
    if (!(kg > 0)) {
        Log::warning("Rigidbody '" + gameObject().name() + "': mass must be positive");
        kg = 1e-4f;
    }
    if (kg == mass_) return;
    mass_ = kg;
    // The call carries no value, so mass_ must be stored before it.
    if (rec_) world_->backend().bodyMassChanged(*rec_);
}

void Rigidbody::setDrag(float d) {
    // With 0 as the first argument NaN also ends as 0, because the comparison with it is false. No
    // backend call is made, which keeps this cheap enough for every step.
    drag_ = std::max(0.0f, d);
}
void Rigidbody::setAngularDrag(float d) {
    angularDrag_ = std::max(0.0f, d);
}

void Rigidbody::setUseGravity(bool on) {
    if (on == useGravity_) return;
    useGravity_ = on;
    if (rec_) world_->backend().bodyFlagsChanged(*rec_);
}

void Rigidbody::setIsKinematic(bool on) {
    // Setting the mode it already has must not reach the lines below, or it would stop a moving
    // body.
    if (on == kinematic_) return;
    // Either way the body starts still: kinematic stops where it is.
    velocity_ = angularVelocity_ = Vec3(0);
    // Forces gathered for the next step go too, or they would outlive the switch.
    force_ = torque_ = Vec3(0);
    kinematic_ = on;
    if (rec_) {
        phys::Backend& be = world_->backend();
        // A target left by MovePosition() or MoveRotation() belongs to the old mode, so it is
        // dropped before the body is stopped and its new flags are announced.
        be.cancelMove(*rec_);
        be.stop(*rec_);
        be.bodyFlagsChanged(*rec_);
    }
}

void Rigidbody::setCollisionDetectionMode(CollisionDetectionMode m) {
    if (m == ccd_) return;
    ccd_ = m;
    if (rec_) world_->backend().bodyFlagsChanged(*rec_);
}

void Rigidbody::setConstraints(unsigned c) {
    if (c == constraints_) return;
    constraints_ = c;
    if (rec_) world_->backend().bodyFlagsChanged(*rec_);
}

Vec3 Rigidbody::centerOfMass() const {
    if (comSet_) return com_;
    if (!rec_) return Vec3(0);
    // Lets waiting changes take effect before the value is read. The record is tested again
    // afterwards instead of being assumed to survive the flush.
    world_->backend().flush();
    return rec_ ? world_->backend().centerOfMass(*rec_) : Vec3(0);
}

void Rigidbody::setCenterOfMass(const Vec3& local) {
    comSet_ = true;
    com_ = local;
    if (rec_) world_->backend().bodyMassChanged(*rec_);
}

void Rigidbody::ResetCenterOfMass() {
    // com_ keeps its old value; comSet_ alone decides whether it counts.
    comSet_ = false;
    if (rec_) world_->backend().bodyMassChanged(*rec_);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    const Transform& t = transform();
    // Only rotation and position are applied, so the offset is not scaled: at (10, 0, 0),
    // unrotated and with scale 2, a local centre of (0, 1, 0) gives (10, 1, 0).
    return t.position() + t.rotation() * centerOfMass();
}

Vec3 Rigidbody::inertiaTensor() const {
    // Without a record the mass stands in on each axis, so a 2 kg body reports (2, 2, 2).
    // AddTorque() relies on this outside a world.
    if (!rec_) return Vec3(mass_);
    world_->backend().flush();
    return rec_ ? world_->backend().inertia(*rec_) : Vec3(mass_);
}

Vec3 Rigidbody::velocity() const {
    // A kinematic body answers with the stored value, not the speed the backend derives from its
    // moves; GetPointVelocity() reports that one.
    if (rec_ && !kinematic_) return world_->backend().velocity(*rec_);
    return velocity_;
}

void Rigidbody::setVelocity(const Vec3& v) {
    // Stored in every case, so a body without a record still holds the speed it was given.
    velocity_ = v;
    if (rec_ && !kinematic_) world_->backend().setVelocity(*rec_, v);
}

Vec3 Rigidbody::angularVelocity() const {
    if (rec_ && !kinematic_) return world_->backend().angularVelocity(*rec_);
    return angularVelocity_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    angularVelocity_ = w;
    if (rec_ && !kinematic_) world_->backend().setAngularVelocity(*rec_, w);
}

Vec3 Rigidbody::position() const {
    return transform().position();
}
Quat Rigidbody::rotation() const {
    return transform().rotation();
}
void Rigidbody::setPosition(const Vec3& p) {
    // Drops the whole pending pose, rotation included, so that an earlier move cannot pull the
    // body away from where it is put now.
    if (rec_) world_->backend().cancelMove(*rec_);
    transform().setPosition(p);
}
void Rigidbody::setRotation(const Quat& q) {
    if (rec_) world_->backend().cancelMove(*rec_);
    transform().setRotation(q);
}

void Rigidbody::MovePosition(const Vec3& p) {
    if (!rec_ || !kinematic_) {
        setPosition(p);
        return;
    }
    phys::Backend& be = world_->backend();
    Vec3 pos;
    Quat rot;
    // A pending move is a full pose, so a rotation already asked for is kept. MovePosition(p)
    // followed by MoveRotation(q), in either order, ends as one move to p and q.
    if (!be.pendingMove(*rec_, pos, rot)) rot = transform().rotation();
    be.setMove(*rec_, p, rot);
}

void Rigidbody::MoveRotation(const Quat& q) {
    if (!rec_ || !kinematic_) {
        setRotation(q);
        return;
    }
    phys::Backend& be = world_->backend();
    Vec3 pos;
    Quat rot;
    if (!be.pendingMove(*rec_, pos, rot)) pos = transform().position();
    be.setMove(*rec_, pos, glm::normalize(q));
}

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
    if (kinematic_) return;
    // Force and Acceleration gather in force_ until the step, while the other two change the
    // velocity at once. For a 2 kg body, f = 6 along x adds 12 N as an Acceleration and 3 m/s as
    // an Impulse.
    switch (mode) {
        case ForceMode::Force:
            force_ += f;
            break;
        case ForceMode::Acceleration:
            force_ += f * mass_;
            break;
        case ForceMode::Impulse:
            setVelocity(velocity() + f / mass_);
            break;
        case ForceMode::VelocityChange:
            setVelocity(velocity() + f);
            break;
    }
}

void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode mode) {
    // Turned by the rotation only, so the object's scale does not change the strength.
    AddForce(transform().rotation() * f, mode);
}

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
    if (kinematic_) return;
    switch (mode) {
        case ForceMode::Force:
            torque_ += t;
            return;
        case ForceMode::VelocityChange:
            setAngularVelocity(angularVelocity() + t);
            return;
        default:
            break;
    }
    // Acceleration and impulse need the world inertia; without a body use the diagonal.
    Vec3 dw;
    Vec3 accelTorque;
    if (rec_) {
        phys::Backend& be = world_->backend();
        // The inertia depends on the body's shape and mass, so waiting changes must be in before
        // it is used.
        be.flush();
        if (mode == ForceMode::Impulse) {
            dw = be.inverseInertiaTimes(*rec_, t);
            setAngularVelocity(angularVelocity() + dw);
        } else {
            // τ = I·α (the tensor is invertible while the body is dynamic).
            accelTorque = be.inertiaTimes(*rec_, t);
            torque_ += accelTorque;
        }
        return;
    }
    // Here the tensor is just the mass on each axis: an angular impulse of 4 on a 2 kg body adds 2
    // rad/s.
    Vec3 I = inertiaTensor();
    if (mode == ForceMode::Impulse)
        setAngularVelocity(angularVelocity() + t / I);
    else
        torque_ += t * I;
}

void Rigidbody::AddRelativeTorque(const Vec3& t, ForceMode mode) {
    AddTorque(transform().rotation() * t, mode);
}

void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode) {
    if (kinematic_) return;
    // The arm starts at the centre of mass, not the object's origin. A force of 10 N along y, 2 m
    // out along x, gives a torque of 20 N·m about z.
    Vec3 r = worldPoint - worldCenterOfMass();
    AddForce(f, mode);
    AddTorque(glm::cross(r, f), mode);
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& worldPoint) const {
    Vec3 v, w;
    if (rec_) {
        // Kinematic bodies report the speed Bullet derives from their moves.
        v = world_->backend().velocity(*rec_);
        w = world_->backend().angularVelocity(*rec_);
    } else {
        v = velocity_;
        w = angularVelocity_;
    }
    // The spin adds w × r: turning at 2 rad/s about y, a point 3 m out along x moves at 6 m/s
    // along -z on top of v.
    return v + glm::cross(w, worldPoint - worldCenterOfMass());
}

bool Rigidbody::IsSleeping() const {
    // A body without a record, out of the world or kinematic never counts as asleep.
    return rec_ && world_->backend().inWorld(*rec_) && !kinematic_ &&
           !world_->backend().isAwake(*rec_);
}

void Rigidbody::WakeUp() {
    if (rec_) world_->backend().wake(*rec_);
}

void Rigidbody::Sleep() {
    if (!rec_ || kinematic_) return;
    world_->backend().sleep(*rec_);
}

// ---- Collider ----

Collider::~Collider() {
    // The derived collider is already destroyed here, so removeCollider() must not call
    // localBounds() or ClosestPoint() on it.
    if (rec_ && world_) world_->backend().removeCollider(*this);
}

void Collider::OnEnable() {
    world_ = findWorld(*this);
    if (world_) world_->backend().addCollider(*this);
}

void Collider::OnDisable() {
    if (rec_ && world_) world_->backend().removeCollider(*this);
}

void Collider::setIsTrigger(bool on) {
    if (on == isTrigger_) return;
    isTrigger_ = on;
    // A different kind of object in the world: leave and come back.
    if (rec_ && world_) {
        // isTrigger_ already has its new value, so the removal cannot learn the old kind from it.
        world_->backend().removeCollider(*this);
        world_->backend().addCollider(*this);
    }
}

void Collider::setFriction(float f) {
    // NaN and infinity become 0; there is no upper limit for finite values.
    friction_ = std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
    shapeChanged();
}

void Collider::setBounciness(float b) {
    // The finite test comes first because clamp would let NaN through. So 2.5 becomes 1, but
    // infinity becomes 0.
    bounciness_ = std::isfinite(b) ? std::clamp(b, 0.0f, 1.0f) : 0.0f;
    shapeChanged();
}

void Collider::shapeChanged() {
    if (rec_ && world_) world_->backend().colliderShapeChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // When the backend has placed the collider its answer is final, even if rb is null. Otherwise
    // the search below climbs from the collider's own object and the nearest body wins.
    if (Rigidbody* rb = nullptr; rec_ && world_ && world_->backend().placedBody(*rec_, rb))
        return rb;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

Bounds Collider::bounds() const {
    return localBounds().transformed(transform().localToWorldMatrix());
}

Bounds Collider::boundsIn(const Transform& frame) const {
    // Read right to left: from the collider's axes to the world, then into those of the frame.
    return localBounds().transformed(frame.worldToLocalMatrix() * transform().localToWorldMatrix());
}

namespace {

Bounds boxBounds(const Vec3& c, const Vec3& half) {
    return Bounds{c - half, c + half};
}

// Nearest point to p on the segment a-b.
Vec3 onSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // t is how far along a-b the point projects, held to the ends: for a segment from 0 to 10 on x
    // and p at x = 12, 1.2 becomes 1 and b is returned. A segment of no length gives a.
    float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}

// Tries the corners and edges in turn and takes the inside of the triangle last; later tests rely
// on the earlier ones having failed.
Vec3 onTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    // Ericson, Real-Time Collision Detection, 5.1.5.
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vec3 bp = p - b;
    float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // Nearest to edge ab. With a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -2, 0), d1
    // = 4 and d3 = -12, so the fraction is 4 / 16 and the result (1, 0, 0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vec3 cp = p - c;
    float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // p projects inside, and va, vb, vc are the corners' weights before scaling. For the same
    // triangle and p = (1, 1, 5) they are 128, 64 and 64, which gives (1, 1, 0).
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

float largestScale(const Transform& t) {
    // Absolute values, so a mirrored axis counts by its size: (1, -3, 2) gives 3.
    Vec3 s = glm::abs(t.lossyScale());
    return std::max({s.x, s.y, s.z});
}

}  // namespace

void BoxCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void BoxCollider::setSize(const Vec3& s) {
    // Keeps the minimum of localBounds() below its maximum when a negative size is given.
    size_ = glm::abs(s);
    shapeChanged();
}
Bounds BoxCollider::localBounds() const {
    return boxBounds(center_, size_ * 0.5f);
}
void BoxCollider::setEdgeRadius(float r) {
    edgeRadius_ = std::isfinite(r) ? std::max(0.0f, r) : 0.0f;
    shapeChanged();
}

Vec3 BoxCollider::ClosestPoint(const Vec3& p) const {
    const Transform& t = transform();
    Vec3 local = t.InverseTransformPoint(p);
    Vec3 half = glm::abs(size_) * 0.5f;
    // The radius is limited here and not in the setter, since the size may change later. Sides of
    // 2, 4 and 4 with an edge radius of 1.5 give r = 1.
    const float r = std::min(edgeRadius_, std::min({half.x, half.y, half.z}));
    // The rounded box is the inner box grown by r in every direction.
    Vec3 inner = half - Vec3(r);
    Vec3 clamped = glm::clamp(local, center_ - inner, center_ + inner);
    Vec3 out = local - clamped;
    float d = glm::length(out);
    // Inside or on the surface. Past this line d is above r and so above zero, which the division
    // needs.
    if (d <= r) return p;
    return t.TransformPoint(clamped + out * (r / d));
}

void SphereCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void SphereCollider::setRadius(float r) {
    radius_ = std::abs(r);
    shapeChanged();
}
Bounds SphereCollider::localBounds() const {
    // The world radius follows the largest scale axis.
    const Transform& t = transform();
    Vec3 s = glm::abs(t.lossyScale());
    float r = radius_ * largestScale(t);
    // Divides the world radius by each axis's scale so that bounds() gets it back when it applies
    // the scale. Radius 0.5 at scale (1, 2, 4) has r = 2 and half sizes (2, 1, 0.5). A zero scale
    // gives 0 instead of a division by zero.
    Vec3 half(s.x > 0 ? r / s.x : 0, s.y > 0 ? r / s.y : 0, s.z > 0 ? r / s.z : 0);
    return boxBounds(center_, half);
}
Vec3 SphereCollider::ClosestPoint(const Vec3& p) const {
    const Transform& t = transform();
    Vec3 c = t.TransformPoint(center_);
    float r = radius_ * largestScale(t);
    Vec3 d = p - c;
    float len = glm::length(d);
    if (len <= r) return p;
    return c + d * (r / len);
}

void CapsuleCollider::setCenter(const Vec3& c) {
    center_ = c;
    shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
    radius_ = std::abs(r);
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    height_ = std::abs(h);
    shapeChanged();
}
void CapsuleCollider::setDirection(Axis a) {
    axis_ = a;
    shapeChanged();
}
Bounds CapsuleCollider::localBounds() const {
    Vec3 half(radius_);
    // A height below the diameter leaves a sphere, so the half length never falls below the
    // radius.
    half[static_cast<int>(axis_)] = std::max(radius_, height_ * 0.5f);
    return boxBounds(center_, half);
}
Vec3 CapsuleCollider::ClosestPoint(const Vec3& p) const {
    const Transform& t = transform();
    int ax = static_cast<int>(axis_);
    Vec3 s = glm::abs(t.lossyScale());
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != ax) across = std::max(across, s[i]);
    float r = radius_ * across;
    Vec3 dir(0);
    dir[ax] = 1;
    // Half the distance between the cap centres, in world units. Radius 0.5 and height 2 along Y
    // at scale (1, 3, 2) give r = 1 and halfLine = 3 - 1 = 2.
    float halfLine = std::max(height_ * s[ax] * 0.5f - r, 0.0f);
    Vec3 c = t.TransformPoint(center_);
    // Only rotated, because halfLine already includes the scale.
    Vec3 axisW = t.rotation() * dir;
    Vec3 q = onSegment(p, c - axisW * halfLine, c + axisW * halfLine);
    Vec3 d = p - q;
    float len = glm::length(d);
    if (len <= r) return p;
    return q + d * (r / len);
}

void MeshCollider::setSharedMesh(MeshPtr m) {
    mesh_ = std::move(m);
    // Sent even when the same mesh is assigned again.
    shapeChanged();
}
Bounds MeshCollider::localBounds() const {
    Bounds b;
    if (!mesh_ || mesh_->positions.empty()) return b;
    // Starts from a real vertex so that the default corners of Bounds do not widen the box.
    b.min = b.max = mesh_->positions.front();
    for (const auto& p : mesh_->positions) b.Encapsulate(p);
    return b;
}
Vec3 MeshCollider::ClosestPoint(const Vec3& p) const {
    // The surface point nearest p; the city calls this rarely, so a plain scan serves.
    if (!mesh_ || mesh_->indices.size() < 3) return transform().position();
    const Transform& t = transform();
    Vec3 local = t.InverseTransformPoint(p);
    const auto& pos = mesh_->positions;
    // If every triangle is skipped below, the result is p itself.
    Vec3 best = local;
    float bestD = kInfinity;
    // The bound leaves out an incomplete triangle at the end of the list.
    for (std::size_t i = 0; i + 2 < mesh_->indices.size(); i += 3) {
        auto a = mesh_->indices[i], b = mesh_->indices[i + 1], c = mesh_->indices[i + 2];
        // A triangle naming a vertex the mesh does not have is passed over, not read.
        if (a >= pos.size() || b >= pos.size() || c >= pos.size()) continue;
        Vec3 q = onTriangle(local, pos[a], pos[b], pos[c]);
        float d = glm::dot(q - local, q - local);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return t.TransformPoint(best);
}

// ---- HingeJoint ----

HingeJoint::HingeJoint(const HingeJoint& o)
    : ComponentT<HingeJoint>(o),
      connectedBody(o.connectedBody),
      anchor(o.anchor),
      axis(o.axis),
      useLimits(o.useLimits),
      minAngle(o.minAngle),
      maxAngle(o.maxAngle) {}

HingeJoint::~HingeJoint() {
    if (rec_ && world_) world_->backend().removeJoint(*this);
}

void HingeJoint::OnEnable() {
    world_ = findWorld(*this);
    // The anchor, axis and limits are plain fields without setters, so changing them later makes
    // no call to the backend from here.
    if (world_) world_->backend().addJoint(*this);
}

void HingeJoint::OnDisable() {
    if (rec_ && world_) world_->backend().removeJoint(*this);
}

}  // namespace tv
