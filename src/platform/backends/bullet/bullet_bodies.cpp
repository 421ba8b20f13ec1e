// The bodies as the components read and write them, through the backend interface.
#include "platform/backends/bullet/bullet_world.h"

namespace tv::phys {

Vec3 WorldImpl::velocity(const BodyRec& b) const {
    return tv3(b.body->getLinearVelocity());
}

Vec3 WorldImpl::angularVelocity(const BodyRec& b) const {
    return tv3(b.body->getAngularVelocity());
}

void WorldImpl::setVelocity(BodyRec& b, const Vec3& v) {
    b.body->setLinearVelocity(bt(v));
    // A zero velocity is stored without waking the body, so clearing the speed of a sleeper leaves
    // it asleep.
    if (v != Vec3(0)) b.body->activate(true);
}

void WorldImpl::setAngularVelocity(BodyRec& b, const Vec3& w) {
    b.body->setAngularVelocity(bt(w));
    if (w != Vec3(0)) b.body->activate(true);
}

void WorldImpl::stop(BodyRec& b) {
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
}

// The offset from the object's origin in the object's own frame, not a world position.
Vec3 WorldImpl::centerOfMass(const BodyRec& b) const {
    return tv3(b.com);
}

Vec3 WorldImpl::inertia(const BodyRec& b) const {
    return tv3(b.inertia);
}

Vec3 WorldImpl::inverseInertiaTimes(const BodyRec& b, const Vec3& t) const {
    return tv3(b.body->getInvInertiaTensorWorld() * bt(t));
}

Vec3 WorldImpl::inertiaTimes(const BodyRec& b, const Vec3& t) const {
    return tv3(b.body->getInvInertiaTensorWorld().inverse() * bt(t));
}

bool WorldImpl::inWorld(const BodyRec& b) const {
    return b.inWorld;
}

bool WorldImpl::isAwake(const BodyRec& b) const {
    return b.body->isActive();
}

void WorldImpl::wake(BodyRec& b) {
    b.body->activate(true);
}

void WorldImpl::sleep(BodyRec& b) {
    // The velocities go first, so a later wake does not set the body moving at its old speed.
    stop(b);
    b.body->setActivationState(ISLAND_SLEEPING);
}

bool WorldImpl::pendingMove(const BodyRec& b, Vec3& position, Quat& rotation) const {
    // Without a waiting move the two outputs are left as they were.
    if (!b.hasMove) return false;
    position = b.movePos;
    rotation = b.moveRot;
    return true;
}

// Only notes the target: syncPoses() takes it to the Bullet body and writeBack() ends it. A second
// call before that replaces the first.
void WorldImpl::setMove(BodyRec& b, const Vec3& position, const Quat& rotation) {
    b.hasMove = true;
    b.movePos = position;
    b.moveRot = rotation;
}

void WorldImpl::cancelMove(BodyRec& b) {
    b.hasMove = false;
}

bool WorldImpl::placedBody(const ColliderRec& c, Rigidbody*& body) const {
    // False means not placed yet; true with a null body means the collider stands in the static
    // world.
    if (!c.placed) return false;
    body = c.body ? c.body->rb : nullptr;
    return true;
}

}  // namespace tv::phys
