#pragma once
// What the physics components ask of the engine behind the world: they register with it,
// and read and write their bodies through it. The Bullet backend implements it
// (backends/bullet); nothing here names the engine.
#include "platform/physics.h"

namespace tv::phys {

class Backend {
  public:
    virtual ~Backend() = default;

    // Components joining and leaving the world, and changes it rebuilds for.
    virtual void addBody(Rigidbody& rb) = 0;
    virtual void removeBody(Rigidbody& rb) = 0;
    virtual void bodyFlagsChanged(BodyRec& b) = 0;  // kinematic, gravity, ccd, constraints
    virtual void bodyMassChanged(BodyRec& b) = 0;   // mass or centre of mass
    virtual void addCollider(Collider& c) = 0;
    virtual void removeCollider(Collider& c) = 0;
    virtual void colliderShapeChanged(Collider& c) = 0;
    virtual void addWheel(WheelCollider& w) = 0;
    virtual void removeWheel(WheelCollider& w) = 0;
    virtual void addJoint(HingeJoint& j) = 0;
    virtual void removeJoint(HingeJoint& j) = 0;
    // Rebuilds what changed (shapes, masses), so the queries below see it.
    virtual void flush() = 0;

    // A body as the world holds it.
    virtual Vec3 velocity(const BodyRec& b) const = 0;  // world, of the centre of mass
    virtual Vec3 angularVelocity(const BodyRec& b) const = 0;
    // Either wakes the body unless the velocity is zero.
    virtual void setVelocity(BodyRec& b, const Vec3& v) = 0;
    virtual void setAngularVelocity(BodyRec& b, const Vec3& w) = 0;
    // Both velocities zero, the body's sleep left as it is.
    virtual void stop(BodyRec& b) = 0;
    virtual Vec3 centerOfMass(const BodyRec& b) const = 0;  // object's axes
    virtual Vec3 inertia(const BodyRec& b) const = 0;       // diagonal, object's axes
    // The world inertia tensor's inverse times t, and the tensor itself times t.
    virtual Vec3 inverseInertiaTimes(const BodyRec& b, const Vec3& t) const = 0;
    virtual Vec3 inertiaTimes(const BodyRec& b, const Vec3& t) const = 0;
    virtual bool inWorld(const BodyRec& b) const = 0;
    virtual bool isAwake(const BodyRec& b) const = 0;
    virtual void wake(BodyRec& b) = 0;
    virtual void sleep(BodyRec& b) = 0;  // stopped and asleep

    // A kinematic body's pose for the next step; false when none is pending.
    virtual bool pendingMove(const BodyRec& b, Vec3& position, Quat& rotation) const = 0;
    virtual void setMove(BodyRec& b, const Vec3& position, const Quat& rotation) = 0;
    virtual void cancelMove(BodyRec& b) = 0;

    // The body a placed collider belongs to (null: static); false until it is placed.
    virtual bool placedBody(const ColliderRec& c, Rigidbody*& body) const = 0;
};

}  // namespace tv::phys
