/*
 * Mirrors the scene's bodies, colliders, wheels and joints into a Bullet world, steps it and
 * reports contacts and trigger overlaps back to components. Registration mostly marks things
 * dirty; flush() then places colliders, rebuilds bodies and rebuilds joints, in that order because
 * each stage can dirty the next. A step syncs poses in, runs wheels and forces, lets Bullet solve,
 * writes poses out and delivers notices last. Endpoints, stored as user pointers on the Bullet
 * objects, lead from a contact or query hit back to its record. Queries flush first, then filter
 * hits by layer, trigger and ignored bodies.
 */
#include "platform/backends/bullet/bullet_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "platform/log.h"

namespace tv::phys {

namespace {

// A pair counts as touching from this distance down; Bullet keeps points a little apart.
constexpr float kContactDistance = 0.01f;
// Sleep sooner than Bullet's defaults would let a slowly rolling car freeze.
constexpr float kSleepLinear = 0.05f;
constexpr float kSleepAngular = 0.05f;
// A kinematic move longer than this in one step (250 m/s) is a jump, not a drive.
constexpr float kTeleportDistance = 5.0f;
// (m) a kinematic body's broadphase box reaches this far past the body, and is moved only
// once the body leaves it. Pairs it finds early only cost a box test in the narrow phase.
constexpr float kLooseBoxSlack = 1.0f;

// What a shape stands for, in its user index: a body's trigger part never meets the static
// world (the ground under a vehicle's zone is no news), so the narrow phase skips that pair.
enum ShapeMark : int { kShapeSolidPart = 0, kShapeTriggerPart = 1, kShapeStatic = 2 };

// Bullet calls this for pairs of child shapes. Both orders are tested because either shape may
// come first: marks 1 and 2 are refused as (1, 2) and as (2, 1), while a trigger part against
// another body's solid part (1, 0) passes.
bool childPairWanted(const btCollisionShape* a, const btCollisionShape* b) {
    const int ma = a->getUserIndex(), mb = b->getUserIndex();
    return !((ma == kShapeTriggerPart && mb == kShapeStatic) ||
             (mb == kShapeTriggerPart && ma == kShapeStatic));
}

// The smaller id goes into the upper 32 bits, so ids 7 and 3 give the same key as 3 and 7, and
// sorting by key groups the entries of one pair.
std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t(a) << 32) | b;
}

// Null for objects without a user pointer, such as the probe of an overlap test, so the result
// needs a check before use.
Endpoint* endpointOf(const btCollisionObject* o) {
    return o ? static_cast<Endpoint*>(o->getUserPointer()) : nullptr;
}

// After the narrow phase, before the solver: trigger points must not push anything.
class Dispatcher : public btCollisionDispatcher {
  public:
    Dispatcher(btCollisionConfiguration* c, WorldImpl* w) : btCollisionDispatcher(c), w_(w) {}
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* d) override {
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, d);
        if (w_) w_->sortOutTriggers();
    }

  private:
    WorldImpl* w_;
};

// Bullet's world, with kinematic bodies kept in loose broadphase boxes.
class DynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool loose = true;
    WorldImpl* owner = nullptr;

    // Bullet would save every kinematic body's state each step; we know which ones moved.
    void saveKinematicState(btScalar dt) override {
        if (owner)
            owner->saveKinematicState(dt);
        else
            btDiscreteDynamicsWorld::saveKinematicState(dt);
    }

    void updateAabbs() override {
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
            // The loose box is tried for kinematic bodies alone; everything else, and a box that
            // updateLooseAabb() refuses as too large, takes Bullet's normal path.
            Endpoint* e = o->isKinematicObject() ? endpointOf(o) : nullptr;
            if (!loose || !e || e->kind != Endpoint::Kind::Body || !updateLooseAabb(*o, *e->body))
                updateSingleAabb(o);
        }
    }

  private:
    // Returns false to leave the object to Bullet. Otherwise the true box, widened by the contact
    // threshold, is tested against the stored loose one. Example: a box from x = 0 to 2 (threshold
    // included) gets a loose box from -1 to 3; a drive to 0.8..2.8 changes nothing, at 1.5..3.5 it
    // is laid again as 0.5..4.5.
    bool updateLooseAabb(btCollisionObject& o, BodyRec& b) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        const btVector3 reach(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
        lo -= reach;
        hi += reach;
        if ((hi - lo).length2() >= btScalar(1e12)) return false;  // Bullet's own checks
        if (!b.looseBox || b.looseMin.x() > lo.x() || b.looseMin.y() > lo.y() ||
            b.looseMin.z() > lo.z() || b.looseMax.x() < hi.x() || b.looseMax.y() < hi.y() ||
            b.looseMax.z() < hi.z()) {
            const btVector3 slack(kLooseBoxSlack, kLooseBoxSlack, kLooseBoxSlack);
            b.looseMin = lo - slack;
            b.looseMax = hi + slack;
            b.looseBox = true;
        }
        // Handed over even when unchanged (then it costs a containment test): a box left
        // alone for two steps would be moved to the tree of resting ones and back again.
        m_broadphasePairCache->setAabb(o.getBroadphaseHandle(), b.looseMin, b.looseMax,
                                       m_dispatcher1);
        return true;
    }
};

float maxAbs(const Vec3& v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

Vec3 colliderCentre(const Collider& c) {
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return b->center();
    if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return s->center();
    if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) return k->center();
    return Vec3(0);
}

// World pose of a collider's shape (scale is baked into the shape itself).
btTransform shapeWorldPose(const Collider& c) {
    const Transform& t = c.transform();
    return bt(t.TransformPoint(colliderCentre(c)), t.rotation());
}

// Takes the largest local pose version from the collider's transform up to, but not including, the
// body's. The body's own movement therefore leaves it unchanged, and syncPoses() uses that to spot
// a part that moved against its body.
std::uint64_t chainVersion(const Transform& from, const Transform& stop) {
    std::uint64_t v = 0;
    for (const Transform* t = &from; t && t != &stop; t = t->parent())
        v = std::max(v, t->localPoseVersion());
    return v;
}

}  // namespace

// Bullet's pair filter wants both sides to agree, so the table has to stay symmetric: a group
// listed in one row needs the matching entry in the other. Static meets dynamic only; kinematic
// bodies meet neither the static world nor each other. An unknown group meets nothing.
int maskFor(int group) {
    switch (group) {
        case kStatic:
            return kDynamic;
        case kDynamic:
            return kStatic | kDynamic | kKinematic | kStaticTrigger;
        case kKinematic:
            return kDynamic | kStaticTrigger;
        case kStaticTrigger:
            return kDynamic | kKinematic;
        default:
            return 0;
    }
}

WorldImpl::WorldImpl(Scene& s) : scene(s) {
    // The callback is a global of Bullet, shared by every world in the process; it keeps no state
    // of its own and reads only the shape marks.
    gCompoundChildShapePairCallback = childPairWanted;
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<Dispatcher>(config_.get(), this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<DynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                             config_.get());
    static_cast<DynamicsWorld&>(*world_).owner = this;
    world_->setGravity(bt(gravity));
    // Static colliders sleep; we refresh their boxes ourselves when they move.
    world_->setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() {
    // Constraints leave first because they refer to bodies, then static objects, then bodies. The
    // components' back pointers are cleared on the way, since components can outlive the world and
    // would otherwise hold freed records.
    for (auto& j : joints_) {
        if (j->constraint) world_->removeConstraint(j->constraint.get());
        if (j->joint) j->joint->rec_ = nullptr;
    }
    for (auto& c : colliders_) {
        if (c->object) world_->removeCollisionObject(c->object.get());
        if (c->collider) c->collider->rec_ = nullptr;
    }
    for (auto& b : bodies_) {
        if (b->inWorld) world_->removeRigidBody(b->body.get());
        if (b->rb) b->rb->rec_ = nullptr;
    }
    for (auto* w : wheels_) w->registered_ = false;
}

// ---- registration ----

void WorldImpl::addBody(Rigidbody& rb) {
    if (rb.rec_) return;
    // The record starts with an empty shape and outside the Bullet world; its colliders, inertia
    // and pose come when flush() rebuilds it.
    auto rec = std::make_unique<BodyRec>();
    rec->rb = &rb;
    rec->tf = &rb.transform();
    rec->endpoint = std::make_unique<Endpoint>();
    rec->endpoint->kind = Endpoint::Kind::Body;
    rec->endpoint->id = newEndpointId();
    rec->endpoint->body = rec.get();
    registerEndpoint(*rec->endpoint);
    rec->empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo ci(rb.mass_, nullptr, rec->empty.get(),
                                                btVector3(1, 1, 1));
    // Bullet's damping stays off because applyForces() applies the component's drag itself; both
    // together would slow the body twice.
    ci.m_linearDamping = 0;
    ci.m_angularDamping = 0;
    ci.m_linearSleepingThreshold = kSleepLinear;
    ci.m_angularSleepingThreshold = kSleepAngular;
    rec->body = std::make_unique<btRigidBody>(ci);
    rec->body->setUserPointer(rec->endpoint.get());
    // Velocity kept in the component while it had no record goes into Bullet; removeBody() copies
    // it the other way.
    if (!rb.kinematic_) {
        rec->body->setLinearVelocity(bt(rb.velocity_));
        rec->body->setAngularVelocity(bt(rb.angularVelocity_));
    }
    rb.rec_ = rec.get();
    BodyRec* raw = rec.get();
    bodyAt_[raw->tf] = raw;
    bodies_.push_back(std::move(rec));
    // Colliders under this object may already belong to an outer body or to the static world. They
    // are detached here so that the next flush finds this nearer body.
    markSubtree(rb.gameObject());
    dirty_ = true;
    wheelsDirty_ = true;
    writeOrderDirty_ = true;
}

void WorldImpl::removeBody(Rigidbody& rb) {
    BodyRec* b = rb.rec_;
    if (!b) return;
    if (!rb.kinematic_) {
        rb.velocity_ = tv3(b->body->getLinearVelocity());
        rb.angularVelocity_ = tv3(b->body->getAngularVelocity());
    }
    // Bullet constraints hold references to their bodies, so a joint on either side loses its
    // constraint now and is marked for another attempt at the next flush.
    for (auto& j : joints_)
        if (j->a == b || j->b == b) {
            if (j->constraint) world_->removeConstraint(j->constraint.get());
            j->constraint.reset();
            j->a = j->b = nullptr;
            j->dirty = true;
        }
    if (b->inWorld) world_->removeRigidBody(b->body.get());
    b->inWorld = false;
    // Its colliders find a new home (an outer body, or the static world) at the next flush.
    auto parts = b->parts;
    // Walks a copy, since detachCollider() erases from b->parts.
    for (auto* r : parts) detachCollider(*r);
    forgetEndpoint(b->endpoint.get());
    if (auto it = bodyAt_.find(b->tf); it != bodyAt_.end() && it->second == b) bodyAt_.erase(it);
    rb.rec_ = nullptr;
    std::erase_if(bodies_, [b](const std::unique_ptr<BodyRec>& p) { return p.get() == b; });
    dirty_ = true;
    wheelsDirty_ = true;
    writeOrderDirty_ = true;
}

void WorldImpl::addCollider(Collider& c) {
    if (c.rec_) return;
    // Only recorded here. Which body it belongs to is decided in flush(), so a collider may be
    // added before the Rigidbody above it.
    auto rec = std::make_unique<ColliderRec>();
    rec->collider = &c;
    rec->tf = &c.transform();
    c.rec_ = rec.get();
    colliders_.push_back(std::move(rec));
    dirty_ = true;
}

void WorldImpl::removeCollider(Collider& c) {
    ColliderRec* r = c.rec_;
    if (!r) return;
    detachCollider(*r);
    c.rec_ = nullptr;
    std::erase_if(colliders_, [r](const std::unique_ptr<ColliderRec>& p) { return p.get() == r; });
}

void WorldImpl::colliderShapeChanged(Collider& c) {
    if (!c.rec_) return;
    // shapeDirty alone rebuilds a static collider's shape; one on a body also needs the body
    // rebuilt, because centre of mass, inertia and friction come from its parts.
    c.rec_->shapeDirty = true;
    if (c.rec_->body) c.rec_->body->dirty = true;
    dirty_ = true;
}

void WorldImpl::addWheel(WheelCollider& w) {
    if (w.registered_) return;
    w.registered_ = true;
    wheels_.push_back(&w);
    wheelsDirty_ = true;
}

void WorldImpl::removeWheel(WheelCollider& w) {
    if (!w.registered_) return;
    w.registered_ = false;
    std::erase(wheels_, &w);
    // The body lists are cleaned at once, since the remap in simulateWheels() happens later and
    // the wheel may be gone by then.
    for (auto& b : bodies_) std::erase(b->wheels, &w);
    wheelsDirty_ = true;
}

void WorldImpl::addJoint(HingeJoint& j) {
    if (j.rec_) return;
    auto rec = std::make_unique<JointRec>();
    rec->joint = &j;
    j.rec_ = rec.get();
    joints_.push_back(std::move(rec));
    dirty_ = true;
}

void WorldImpl::removeJoint(HingeJoint& j) {
    JointRec* r = j.rec_;
    if (!r) return;
    if (r->constraint) world_->removeConstraint(r->constraint.get());
    j.rec_ = nullptr;
    std::erase_if(joints_, [r](const std::unique_ptr<JointRec>& p) { return p.get() == r; });
}

void WorldImpl::bodyFlagsChanged(BodyRec& b) {
    if (b.dirty) return;  // the rebuild applies them
    // The group and mask are handed over when a body is added, so a change such as turning
    // kinematic goes through a re-add.
    readdBody(b);
}

void WorldImpl::bodyMassChanged(BodyRec& b) {
    // Inertia is worked out from the mass in rebuildBody(), so a new mass needs a full rebuild,
    // not just a re-add.
    b.dirty = true;
    dirty_ = true;
    wheelsDirty_ = true;
}

void WorldImpl::forgetEndpoint(Endpoint* e) {
    if (e) endpoints_.erase(e->id);
}

void WorldImpl::markSubtree(GameObject& go) {
    for (auto* c : go.GetComponentsInChildren<Collider>())
        if (c->rec_ && c->rec_->placed) detachCollider(*c->rec_);
}

void WorldImpl::removeObject(btCollisionObject* obj) {
    if (obj && obj->getBroadphaseHandle()) world_->removeCollisionObject(obj);
}

void WorldImpl::detachCollider(ColliderRec& r) {
    if (!r.placed) return;
    if (r.body) {
        BodyRec& b = *r.body;
        // The compound must not keep a shape that may be freed before the rebuild.
        if (b.compound && r.shape && r.childIndex >= 0) {
            if (b.inWorld) {
                world_->removeRigidBody(b.body.get());
                b.inWorld = false;
            }
            b.compound->removeChildShape(r.shape.get());
        }
        std::erase(b.parts, &r);
        std::erase(b.children, &r);
        // Erasing a child shifts the indices of those behind it; the body stays out of the world
        // until the rebuild numbers them again.
        b.dirty = true;
    } else {
        removeObject(r.object.get());
        std::erase(statics_, &r);
        forgetEndpoint(r.endpoint.get());
        r.endpoint.reset();
        r.object.reset();
    }
    r.body = nullptr;
    r.childIndex = -1;
    // A placed collider gets a fresh id each time, so a trigger pair stored under the old trigger
    // id no longer matches and ends without an exit notice.
    r.id = 0;
    r.placed = false;
    dirty_ = true;
}

// The nearest Rigidbody upwards that is registered here wins. One without a record is passed over
// in favour of a body further out; null means the static world.
BodyRec* WorldImpl::findHome(const Collider& c) const {
    for (const Transform* t = &c.transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>())
            if (rb->rec_) return rb->rec_;
    return nullptr;
}

// ---- building ----

void WorldImpl::buildShape(ColliderRec& r, const Transform* frame) {
    const Collider& c = *r.collider;
    Vec3 s = glm::abs(c.transform().lossyScale());
    r.triangles.reset();
    r.volume = 0;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        // Half extents: size 2 at scale 3 gives 3. The floor of 0.001 keeps a flat box from having
        // no thickness, and the volume, 8 times the product of the half extents, weighs this part
        // in the centre of mass.
        Vec3 h = glm::max(glm::abs(box->size()) * s * 0.5f, Vec3(1e-3f));
        auto shape = std::make_unique<btBoxShape>(bt(h));
        // Bullet rounds a box by its margin and keeps its outside where it was.
        if (box->edgeRadius() > 0) {
            // The edge radius scales with the smallest axis. It is at least 0.01 and otherwise at
            // most 99% of the smallest half extent: radius 0.1 at scale 0.5 gives 0.05, while
            // radius 2 at scale 1 on a half extent of 1 gives 0.99.
            const float scale = std::min({s.x, s.y, s.z});
            shape->setMargin(std::max(
                0.01f, std::min(box->edgeRadius() * scale, 0.99f * std::min({h.x, h.y, h.z}))));
        }
        r.shape = std::move(shape);
        r.volume = 8 * h.x * h.y * h.z;
    } else if (auto* sph = dynamic_cast<const SphereCollider*>(&c)) {
        // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 at scale (1,
        // 2, 1) gives 1. The factor 4.18879 below is 4/3 of pi.
        float rad = std::max(std::abs(sph->radius()) * maxAbs(s), 1e-3f);
        r.shape = std::make_unique<btSphereShape>(rad);
        r.volume = 4.18879f * rad * rad * rad;
    } else if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
        int ax = static_cast<int>(cap->direction());
        // The radius follows the larger of the two scales across the axis, the height the scale
        // along it. Bullet takes the length between the cap centres, so height 2 with radius 0.5
        // gives 1; a height no larger than the diameter gives 0, a sphere.
        float across = 0;
        for (int i = 0; i < 3; ++i)
            if (i != ax) across = std::max(across, s[i]);
        float rad = std::max(std::abs(cap->radius()) * across, 1e-3f);
        float cyl = std::max(std::abs(cap->height()) * s[ax] - 2 * rad, 0.0f);
        if (ax == 0)
            r.shape = std::make_unique<btCapsuleShapeX>(rad, cyl);
        else if (ax == 2)
            r.shape = std::make_unique<btCapsuleShapeZ>(rad, cyl);
        else
            r.shape = std::make_unique<btCapsuleShape>(rad, cyl);
        r.volume = 3.14159265f * rad * rad * (cyl + 4.0f / 3.0f * rad);
    } else if (auto* mc = dynamic_cast<const MeshCollider*>(&c)) {
        const MeshPtr& m = mc->sharedMesh();
        if (m && m->indices.size() >= 3) {
            // The triangle mesh is kept in the record because the BVH shape reads it in place; it
            // has to live as long as the shape.
            r.triangles = std::make_unique<btTriangleMesh>(true, false);
            // Indices are taken in threes; one or two left over at the end are ignored, and a
            // triangle naming a vertex outside the list is skipped.
            for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
                std::uint32_t a = m->indices[i], b = m->indices[i + 1], d = m->indices[i + 2];
                if (a >= m->positions.size() || b >= m->positions.size() ||
                    d >= m->positions.size())
                    continue;
                r.triangles->addTriangle(bt(m->positions[a] * s), bt(m->positions[b] * s),
                                         bt(m->positions[d] * s), false);
            }
        }
        if (r.triangles && r.triangles->getNumTriangles() > 0) {
            r.shape = std::make_unique<btBvhTriangleMeshShape>(r.triangles.get(), true);
        } else {
            Log::warning("MeshCollider on '" + c.gameObject().name() + "' has no triangles");
            r.triangles.reset();
            r.shape = std::make_unique<btEmptyShape>();
        }
    } else {
        r.shape = std::make_unique<btEmptyShape>();
    }
    if (frame) {
        // On a body the shape's pose is stored relative to the object's, with the frame's scale
        // left out because it is already in the shape; statics pass no frame and use the world
        // pose directly.
        btTransform framePose = bt(frame->position(), frame->rotation());
        r.rel = framePose.inverse() * shapeWorldPose(c);
    }
    r.shapeDirty = false;
}

void WorldImpl::addStatic(ColliderRec& r) {
    buildShape(r, nullptr);
    r.shape->setUserIndex(kShapeStatic);
    r.endpoint = std::make_unique<Endpoint>();
    // A static collider is an endpoint of its own, under the id flush() gave it, whereas the parts
    // of a body share the body's endpoint.
    r.endpoint->kind = r.trigger ? Endpoint::Kind::Trigger : Endpoint::Kind::Static;
    r.endpoint->id = r.id;
    r.endpoint->collider = &r;
    registerEndpoint(*r.endpoint);
    r.object = std::make_unique<btCollisionObject>();
    r.object->setCollisionShape(r.shape.get());
    r.object->setWorldTransform(shapeWorldPose(*r.collider));
    r.object->setUserPointer(r.endpoint.get());
    int group = kStatic;
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (r.trigger) {
        group = kStaticTrigger;
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    r.object->setCollisionFlags(flags);
    r.object->setFriction(r.collider->friction());
    r.object->setRestitution(r.collider->bounciness());
    world_->addCollisionObject(r.object.get(), group, maskFor(group));
    // Solids sleep (no box refresh each step); the few static triggers stay awake so that
    // they still see a parked, sleeping body.
    r.object->forceActivationState(r.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    r.poseVersion = r.collider->transform().poseVersion();
    statics_.push_back(&r);
}

void WorldImpl::rebuildBody(BodyRec& b) {
    Rigidbody& rb = *b.rb;
    Transform& t = rb.transform();
    // The body leaves the world before its compound is replaced, since Bullet would otherwise keep
    // pairs and contacts for a shape that is gone.
    if (b.inWorld) {
        world_->removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    btTransform objPose = bt(t.position(), t.rotation());
    btTransform toObject = objPose.inverse();
    b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.parts.size()));
    b.children.clear();
    b.hasSolids = b.hasTriggers = false;
    Vec3 centroid(0);
    float volume = 0;
    for (auto* r : b.parts) {
        // Stays -1 for mesh parts, which never enter the compound; detachCollider() tests for it
        // before removing a child shape.
        r->childIndex = -1;
        if (dynamic_cast<const MeshCollider*>(r->collider)) {
            if (r->shapeDirty || !r->shape) {
                Log::warning("MeshCollider on body '" + r->collider->gameObject().name() +
                             "' is ignored: triangle meshes are for static ground");
                r->shapeDirty = false;
                r->shape = std::make_unique<btEmptyShape>();
            }
            continue;
        }
        if (r->shapeDirty || !r->shape)
            buildShape(*r, &t);
        else
            r->rel = toObject * shapeWorldPose(*r->collider);
        r->chainVersion = chainVersion(r->collider->transform(), t);
        if (r->trigger) {
            b.hasTriggers = true;
        } else {
            b.hasSolids = true;
            // Volume-weighted mean of the solid shape centres: volumes 2 and 1 at x = 0 and x = 3
            // give a sum of 3 over a volume of 3, so x = 1.
            centroid += tv3(r->rel.getOrigin()) * r->volume;
            volume += r->volume;
        }
        r->shape->setUserIndex(r->trigger ? kShapeTriggerPart : kShapeSolidPart);
        // The index in b.children must equal the one in the compound, because colliderOf() turns
        // Bullet's child index into a collider through this list. The loop that adds the child
        // shapes keeps the same order.
        r->childIndex = static_cast<int>(b.children.size());
        b.children.push_back(r);
    }
    float friction = 0.5f, bounce = 0;
    bool firstSolid = true;
    for (auto* r : b.children) {
        if (r->trigger) continue;
        const Collider& c = *r->collider;
        // A Bullet body has one friction and one restitution for its whole compound: the lowest
        // friction and the highest bounciness of its solids win. Parts with 0.6 and 0.4 friction
        // give 0.4. Without solids the defaults 0.5 and 0 stay.
        friction = firstSolid ? c.friction() : std::min(friction, c.friction());
        bounce = firstSolid ? c.bounciness() : std::max(bounce, c.bounciness());
        firstSolid = false;
    }
    b.body->setFriction(friction);
    b.body->setRestitution(bounce);
    // A centre of mass set by hand wins; else the weighted mean, or the object's origin when there
    // is no solid volume.
    Vec3 com = rb.comSet_ ? rb.com_ : (volume > 0 ? centroid / volume : Vec3(0));
    b.com = bt(com);
    // Mass properties from the solid parts only; triggers weigh nothing.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (auto* r : b.children) {
        btTransform child = r->rel;
        // Bullet takes a body's origin as its centre of mass, so the children are shifted by it
        // the other way.
        child.setOrigin(child.getOrigin() - b.com);
        b.compound->addChildShape(child, r->shape.get());
        if (r->trigger) continue;
        btVector3 mn, mx;
        r->shape->getAabb(child, mn, mx);
        lo.setMin(mn);
        hi.setMax(mx);
    }
    if (b.hasSolids) {
        btVector3 d = hi - lo;
        // Inertia of a solid box the size of the solids' common bounds. For 1200 kg and 2 x 1.5 x
        // 4 m the factor is 100, giving 1825, 2000 and 625 about x, y and z.
        float m = rb.mass_ / 12.0f;
        b.inertia =
            btVector3(m * (d.y() * d.y() + d.z() * d.z()), m * (d.x() * d.x() + d.z() * d.z()),
                      m * (d.x() * d.x() + d.y() * d.y()));
        b.inertia.setMax(btVector3(1e-4f, 1e-4f, 1e-4f) * rb.mass_);
        b.solidExtent = std::max(0.05f, std::min({d.x(), d.y(), d.z()}));
        b.solidMin = lo;
        b.solidMax = hi;
    } else {
        b.inertia = btVector3(1, 1, 1) * rb.mass_;
        b.solidExtent = 0.05f;
    }
    b.body->setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(b.empty.get())
                                                 : b.compound.get());
    btTransform pose = objPose * btTransform(btQuaternion::getIdentity(), b.com);
    b.body->setWorldTransform(pose);
    // Both transforms get the same pose, so that the rebuild itself does not show up as a movement
    // between two steps.
    b.body->setInterpolationWorldTransform(pose);
    b.poseVersion = t.poseVersion();
    b.depth = 0;
    // Counts the ancestors; writeBack() sorts by it so that parents are written before their
    // children.
    for (const Transform* p = t.parent(); p; p = p->parent()) ++b.depth;
    b.dirty = false;
    b.sprungDirty = true;
    readdBody(b);
    // Hinge pivots are stored relative to the centre of mass, which may just have moved.
    for (auto& j : joints_)
        if (j->a == &b || j->b == &b) j->dirty = true;
    writeOrderDirty_ = true;
}

void WorldImpl::readdBody(BodyRec& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (b.inWorld) world_->removeRigidBody(&body);
    // Both flags are cleared first, as Bullet sets the static one itself for a mass of zero and a
    // body turned dynamic must not keep it.
    int flags = body.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (rb.kinematic_) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body.setCollisionFlags(flags);
        // Zero mass makes the solver treat the body as immovable. The zeroed velocities are filled
        // in again by saveKinematicState() once it moves.
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
        body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
        b.kinMoved = true;
        // A kinematic body made of triggers only meets what a static trigger meets.
        b.group = b.hasSolids || !b.hasTriggers ? kKinematic : kStaticTrigger;
    } else {
        body.setCollisionFlags(flags);
        body.setMassProps(rb.mass_, b.inertia);
        b.group = kDynamic;
    }
    // The flag keeps Bullet from giving the world's gravity to a body that wants none when it is
    // added.
    body.setFlags(rb.useGravity_ ? 0 : BT_DISABLE_WORLD_GRAVITY);
    unsigned k = rb.constraints_;
    // A factor of 0 on an axis cancels what forces and impulses do there; 1 leaves it free.
    body.setAngularFactor(btVector3((k & kFreezeRotationX) ? 0.f : 1.f,
                                    (k & kFreezeRotationY) ? 0.f : 1.f,
                                    (k & kFreezeRotationZ) ? 0.f : 1.f));
    body.setLinearFactor(btVector3((k & kFreezePositionX) ? 0.f : 1.f,
                                   (k & kFreezePositionY) ? 0.f : 1.f,
                                   (k & kFreezePositionZ) ? 0.f : 1.f));
    if (rb.ccd_ == CollisionDetectionMode::Continuous && !rb.kinematic_) {
        // Sweeping starts once a step moves the body more than half its thinnest solid extent,
        // with a sphere of 0.4 of it: an extent of 0.4 m gives 0.2 m and 0.16 m.
        body.setCcdMotionThreshold(b.solidExtent * 0.5f);
        body.setCcdSweptSphereRadius(b.solidExtent * 0.4f);
    } else {
        body.setCcdMotionThreshold(0);
        body.setCcdSweptSphereRadius(0);
    }
    body.updateInertiaTensor();
    b.looseBox = false;  // adding sets the exact box
    world_->addRigidBody(&body, b.group, maskFor(b.group));
    body.setGravity(rb.useGravity_ ? bt(gravity) : btVector3(0, 0, 0));
    // The forced form is needed because Bullet ignores a plain activate() on static and kinematic
    // objects, and puts a massless body to sleep when it is added.
    body.activate(true);
    b.inWorld = true;
}

void WorldImpl::rebuildJoint(JointRec& j) {
    if (j.constraint) world_->removeConstraint(j.constraint.get());
    j.constraint.reset();
    j.a = j.b = nullptr;
    j.dirty = false;
    HingeJoint& h = *j.joint;
    for (const Transform* t = &h.transform(); t && !j.a; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>()) j.a = rb->rec_;
    if (!j.a || !j.a->inWorld) {
        Log::warning("HingeJoint on '" + h.gameObject().name() + "' has no body to hinge");
        j.a = nullptr;
        return;
    }
    Rigidbody* other = h.connectedBody.get();
    // With no connected body in the world j.b stays null and the hinge holds the body to a fixed
    // point in space.
    if (other && other->rec_ && other->rec_->inWorld) j.b = other->rec_;
    Vec3 pivotW = h.transform().TransformPoint(h.anchor);
    Vec3 axisW = glm::normalize(h.transform().TransformDirection(h.axis));
    // The anchor is taken to world space once and from there into each body's frame, so both sides
    // describe the same point and axis as the bodies stand now.
    btTransform ta = j.a->body->getWorldTransform().inverse();
    btVector3 pivotA = ta * bt(pivotW);
    btVector3 axisA = ta.getBasis() * bt(axisW);
    if (j.b) {
        btTransform tb = j.b->body->getWorldTransform().inverse();
        j.constraint = std::make_unique<btHingeConstraint>(
            *j.a->body, *j.b->body, pivotA, tb * bt(pivotW), axisA, tb.getBasis() * bt(axisW));
    } else {
        j.constraint = std::make_unique<btHingeConstraint>(*j.a->body, pivotA, axisA);
    }
    if (h.useLimits) j.constraint->setLimit(h.minAngle * kDeg2Rad, h.maxAngle * kDeg2Rad);
    // True switches off collision between the two hinged bodies, which often overlap at the hinge.
    world_->addConstraint(j.constraint.get(), true);
}

void WorldImpl::flush() {
    if (!dirty_) return;
    dirty_ = false;
    for (auto& c : colliders_) {
        ColliderRec& r = *c;
        if (!r.placed) {
            BodyRec* home = findHome(*r.collider);
            r.placed = true;
            r.body = home;
            r.trigger = r.collider->isTrigger();
            r.id = newEndpointId();
            if (home) {
                home->parts.push_back(&r);
                home->dirty = true;
            } else {
                addStatic(r);
            }
        } else if (r.shapeDirty && !r.body) {
            // Taken out and added again so that Bullet drops the pairs and cached contacts made
            // with the old shape.
            removeObject(r.object.get());
            buildShape(r, nullptr);
            r.shape->setUserIndex(kShapeStatic);
            r.object->setCollisionShape(r.shape.get());
            r.object->setWorldTransform(shapeWorldPose(*r.collider));
            r.object->setFriction(r.collider->friction());
            r.object->setRestitution(r.collider->bounciness());
            int group = r.trigger ? kStaticTrigger : kStatic;
            world_->addCollisionObject(r.object.get(), group, maskFor(group));
            r.object->forceActivationState(r.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        }
    }
    for (auto& b : bodies_)
        if (b->dirty) rebuildBody(*b);
    for (auto& j : joints_)
        if (j->dirty) rebuildJoint(*j);
}

// ---- stepping ----

btTransform WorldImpl::objectPose(const BodyRec& b) const {
    // Undoes pose = object * com: the offset is applied backwards in the body's own frame.
    return b.body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -b.com);
}

Vec3 WorldImpl::objectPosition(const BodyRec& b) const {
    return tv3(objectPose(b).getOrigin());
}
Quat WorldImpl::objectRotation(const BodyRec& b) const {
    return tvq(b.body->getWorldTransform().getRotation());
}

void WorldImpl::syncPoses() {
    for (auto& bp : bodies_) {
        BodyRec& b = *bp;
        if (!b.inWorld) continue;
        const Transform& t = *b.tf;
        std::uint64_t v = t.poseVersion();
        // Bodies whose transform version is the one last seen, and which have no move waiting, are
        // skipped. writeBack() records the version after its own writes, so a simulated body does
        // not come back here as if it had been moved by hand.
        if (v == b.poseVersion && !b.hasMove) continue;
        // A waiting move takes precedence over the transform, which still shows the old place
        // until writeBack().
        const btQuaternion rot = bt(b.hasMove ? b.moveRot : t.rotation());
        btTransform pose(rot, bt(b.hasMove ? b.movePos : t.position()));
        pose.setOrigin(pose(b.com));  // the body sits at the centre of mass
        b.body->setWorldTransform(pose);
        b.body->activate(true);
        if (b.rb->kinematic_) {
            // The step pushes with the velocity of the move from the last pose to this one,
            // unless the body jumped (a replay restarting elsewhere must not fling what it
            // lands on).
            b.kinMoved = true;
            // Compared squared, 25 for 5 m, to save the root. Within the limit the old
            // interpolation pose stays and saveKinematicState() measures the velocity from it;
            // beyond it both poses are made equal, so the velocity comes out as zero.
            if ((pose.getOrigin() - b.body->getInterpolationWorldTransform().getOrigin())
                    .length2() > kTeleportDistance * kTeleportDistance)
                b.body->setInterpolationWorldTransform(pose);
        } else {
            // A dynamic body placed by hand keeps its velocity; only the previous pose is moved
            // along, and the box is refreshed here at once.
            b.body->setInterpolationWorldTransform(pose);
            world_->updateSingleAabb(b.body.get());
        }
        b.poseVersion = v;
        // The parts moved with it; see whether any moved against it.
        bool changed = false;
        for (auto* r : b.children) {
            std::uint64_t cv = chainVersion(*r->tf, t);
            if (cv == r->chainVersion) continue;
            r->chainVersion = cv;
            r->rel = bt(t.position(), t.rotation()).inverse() * shapeWorldPose(*r->collider);
            btTransform child = r->rel;
            child.setOrigin(child.getOrigin() - b.com);
            // Only the part's place in the compound changes; mass, inertia and centre of mass stay
            // as the last rebuild left them. The compound's own bounds are left to the one
            // recalculation after the loop (false).
            b.compound->updateChildTransform(r->childIndex, child, false);
            changed = true;
        }
        if (changed) b.compound->recalculateLocalAabb();
    }
    for (auto* r : statics_) {
        std::uint64_t v = r->tf->poseVersion();
        if (v == r->poseVersion) continue;
        r->poseVersion = v;
        r->object->setWorldTransform(shapeWorldPose(*r->collider));
        world_->updateSingleAabb(r->object.get());
    }
}

void WorldImpl::saveKinematicState(float dt) {
    // Bullet's own sum (the same numbers), for our kinematic bodies only and only while they
    // move: Bullet walks every object of the world, the city's static ones included, and
    // works the same velocities out again for a body that stands still.
    if (dt == 0) return;
    for (auto& bp : bodies_) {
        BodyRec& b = *bp;
        if (!b.inWorld || !b.rb->kinematic_) continue;
        btRigidBody& body = *b.body;
        if (body.getActivationState() == ISLAND_SLEEPING) continue;
        // A move is followed by one more calculation. Driven 0.5 m in a 0.02 s step, the body gets
        // 25 m/s; in the next step without a move both poses are equal and the velocity returns to
        // zero, after which it is skipped. Leaving that step out would keep pushing things at 25
        // m/s.
        if (b.kinMoved) {
            b.kinMoved = false;
            b.kinSettling = true;
        } else if (b.kinSettling) {
            b.kinSettling = false;  // once more from the pose to itself, then no change
        } else {
            continue;
        }
        btVector3 lin, ang;
        btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(),
                                           body.getWorldTransform(), dt, lin, ang);
        body.setLinearVelocity(lin);
        body.setAngularVelocity(ang);
        body.setInterpolationLinearVelocity(lin);
        body.setInterpolationAngularVelocity(ang);
        body.setInterpolationWorldTransform(body.getWorldTransform());
    }
}

void WorldImpl::updateSprungMasses(BodyRec& b) {
    if (b.wheels.empty() || !b.sprungDirty) return;
    b.sprungDirty = false;
    Transform& t = b.rb->transform();
    Quat inv = glm::inverse(t.rotation());
    Vec3 com = tv3(b.com);
    std::vector<Vec2> offsets;
    offsets.reserve(b.wheels.size());
    for (auto* w : b.wheels) {
        // Wheel centres are taken into the body's unscaled frame and measured from the centre of
        // mass; height plays no part in sharing the mass, so x and z are passed on.
        Vec3 local = inv * (w->transform().TransformPoint(w->center) - t.position()) - com;
        offsets.emplace_back(local.x, local.z);
    }
    auto shares = wheelmath::sprungMasses(offsets, b.rb->mass_);
    for (std::size_t i = 0; i < b.wheels.size(); ++i)
        b.wheels[i]->setSprungMass(shares[i], int(b.wheels.size()));
}

void WorldImpl::simulateWheels(float dt) {
    if (wheelsDirty_) {
        wheelsDirty_ = false;
        for (auto& b : bodies_) {
            b->wheels.clear();
            b->sprungDirty = true;
        }
        // Each wheel to the nearest body above it, by the bodies' objects: a spawn maps
        // every wheel of the run again, so no component look-ups here.
        for (auto* w : wheels_) {
            for (const Transform* t = &w->transform(); t; t = t->parent())
                if (auto it = bodyAt_.find(t); it != bodyAt_.end()) {
                    it->second->wheels.push_back(w);
                    break;
                }
        }
    }
    for (auto& bp : bodies_) {
        BodyRec& b = *bp;
        if (b.wheels.empty() || !b.inWorld || b.rb->kinematic_) continue;
        // A parked, sleeping body skips its wheels altogether. Motor torque on at least one of
        // them wakes it, as otherwise a sleeping vehicle could not drive off.
        if (!b.body->isActive()) {
            bool driven = false;
            for (auto* w : b.wheels) driven = driven || w->motorTorque != 0;
            if (!driven) continue;
            b.body->activate(true);
        }
        updateSprungMasses(b);
        for (auto* w : b.wheels) w->simulate(*owner, *b.rb, dt);
    }
}

void WorldImpl::applyForces(float dt) {
    for (auto& bp : bodies_) {
        BodyRec& b = *bp;
        Rigidbody& rb = *b.rb;
        if (!b.inWorld || rb.kinematic_) {
            // Forces given to a body that cannot use them are dropped, not saved up for when it
            // becomes dynamic.
            rb.force_ = rb.torque_ = Vec3(0);
            continue;
        }
        btRigidBody& body = *b.body;
        if (rb.force_ != Vec3(0) || rb.torque_ != Vec3(0)) {
            // The sums are consumed here, after the wheels have run, so anything a wheel adds to
            // them counts in the same step.
            body.activate(true);
            body.applyCentralForce(bt(rb.force_));
            body.applyTorque(bt(rb.torque_));
            rb.force_ = rb.torque_ = Vec3(0);
        }
        if (!body.isActive()) {
            // A sleeper brings no speed into a contact. For the others impactVelocity is kept
            // because the solver has already changed the real velocity when deliver() reads it.
            b.impactVelocity = btVector3(0, 0, 0);
            continue;
        }
        // Dividing by 1 + drag * dt slows without reversing: 10 m/s with drag 0.5 over 0.02 s
        // becomes 10 / 1.01, about 9.9, and a huge drag only nears zero.
        if (rb.drag_ > 0) body.setLinearVelocity(body.getLinearVelocity() / (1 + rb.drag_ * dt));
        if (rb.angularDrag_ > 0)
            body.setAngularVelocity(body.getAngularVelocity() / (1 + rb.angularDrag_ * dt));
        // What the body brings into this step, forces and gravity included.
        b.impactVelocity = body.getLinearVelocity() +
                           (body.getTotalForce() * body.getInvMass() + body.getGravity()) * dt;
    }
}

void WorldImpl::writeBack() {
    // Parents come first: writing a parent carries its children along, so a child's own pose has
    // to be written afterwards to stand. The sort is repeated only when bodies were added, removed
    // or rebuilt.
    if (writeOrderDirty_) {
        writeOrderDirty_ = false;
        writeOrder_.clear();
        for (auto& b : bodies_) writeOrder_.push_back(b.get());
        std::stable_sort(writeOrder_.begin(), writeOrder_.end(),
                         [](const BodyRec* a, const BodyRec* c) { return a->depth < c->depth; });
    }
    bool moved = false;
    for (auto* b : writeOrder_) {
        if (!b->inWorld) continue;
        Transform& t = b->rb->transform();
        if (b->rb->kinematic_) {
            if (b->hasMove) {
                // For a kinematic body the target itself is written, which avoids the way through
                // the centre of mass and back.
                t.setPositionAndRotation(b->movePos, b->moveRot);
                moved = true;
            }
            b->hasMove = false;
            continue;
        }
        b->hasMove = false;
        btTransform obj = objectPose(*b);
        t.setPositionAndRotation(tv3(obj.getOrigin()), tvq(obj.getRotation()));
        moved = true;
    }
    // Writing a body moves the bodies below it: take every version after all writes.
    if (moved)
        for (auto* b : writeOrder_) b->poseVersion = b->tf->poseVersion();
}

void WorldImpl::step(float dt) {
    flush();
    syncPoses();
    simulateWheels(dt);
    applyForces(dt);
    // Cleared before the step because sortOutTriggers() fills the list from inside it.
    triggerTouches_.clear();
    // Zero substeps makes Bullet take one step of exactly dt, without its own splitting or
    // interpolation.
    world_->stepSimulation(dt, 0, dt);
    // Comes before deliver(), so that handlers see the transforms of this step.
    writeBack();
    collectPairs();
    deliver();
}

// ---- notices ----

Collider* WorldImpl::colliderOf(const btCollisionObject* obj, int childIndex) const {
    Endpoint* e = endpointOf(obj);
    if (!e) return nullptr;
    // A static or trigger endpoint stands for one collider, so the index, which may be a triangle
    // number, is ignored.
    if (e->kind != Endpoint::Kind::Body) return e->collider ? e->collider->collider : nullptr;
    const auto& kids = e->body->children;
    if (kids.empty()) return nullptr;
    // An index that names no child, such as -1, is put down to the first child.
    if (childIndex >= 0 && childIndex < static_cast<int>(kids.size()))
        return kids[static_cast<std::size_t>(childIndex)]->collider;
    return kids.front()->collider;
}

bool WorldImpl::isTriggerSide(const Endpoint* e, int childIndex) const {
    if (e->kind == Endpoint::Kind::Trigger) return true;
    if (e->kind != Endpoint::Kind::Body || !e->body->hasTriggers) return false;
    const auto& kids = e->body->children;
    return childIndex >= 0 && childIndex < static_cast<int>(kids.size()) &&
           kids[static_cast<std::size_t>(childIndex)]->trigger;
}

void WorldImpl::sortOutTriggers() {
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        Endpoint* e0 = endpointOf(m->getBody0());
        Endpoint* e1 = endpointOf(m->getBody1());
        if (!e0 || !e1) continue;
        // A quick test by endpoint first, so that manifolds between purely solid objects keep
        // their points without a look at each one.
        bool maybe0 = e0->kind == Endpoint::Kind::Trigger ||
                      (e0->kind == Endpoint::Kind::Body && e0->body->hasTriggers);
        bool maybe1 = e1->kind == Endpoint::Kind::Trigger ||
                      (e1->kind == Endpoint::Kind::Body && e1->body->hasTriggers);
        if (!maybe0 && !maybe1) continue;
        // Backwards, because removeContactPoint() fills the gap with the last point; going
        // forwards would skip that one.
        for (int p = m->getNumContacts() - 1; p >= 0; --p) {
            const btManifoldPoint& cp = m->getContactPoint(p);
            bool t0 = isTriggerSide(e0, cp.m_index0);
            bool t1 = isTriggerSide(e1, cp.m_index1);
            if (!t0 && !t1) continue;
            // One trigger meeting a solid: an overlap, unless it is a body's trigger on the
            // static world (the ground under a vehicle's zone is no news). Two triggers: none.
            if (t0 != t1 && cp.getDistance() < 0) {
                Endpoint* te = t0 ? e0 : e1;
                Endpoint* oe = t0 ? e1 : e0;
                int ti = t0 ? cp.m_index0 : cp.m_index1;
                int oi = t0 ? cp.m_index1 : cp.m_index0;
                if (oe->kind != Endpoint::Kind::Static) {
                    ColliderRec* tr = te->kind == Endpoint::Kind::Trigger
                                          ? te->collider
                                          : te->body->children[static_cast<std::size_t>(ti)];
                    Collider* oc = colliderOf(t0 ? m->getBody1() : m->getBody0(), oi);
                    // Keyed by the trigger's own collider id and the other side's endpoint id. Two
                    // parts of one body inside the same zone therefore share a key and later count
                    // as one overlap.
                    if (tr && oc) triggerTouches_.push_back({pairKey(tr->id, oe->id), tr, oe, oc});
                }
            }
            m->removeContactPoint(p);
        }
    }
}

namespace {

struct Delivery {
    enum class Kind { Contact, Enter, Exit } kind;
    // Held as Ref and looked up again at delivery, since an earlier handler may have destroyed the
    // object.
    Ref<GameObject> target;
    Ref<Collider> other;        // triggers: the collider met
    Ref<Collider> self;         // the receiver's own collider (must still be in the world)
    std::size_t collision = 0;  // contact: index into the collisions list
};

Rigidbody* bodyOfEndpoint(const Endpoint* e) {
    return e && e->kind == Endpoint::Kind::Body ? e->body->rb : nullptr;
}

// Notices about a body's part go to the body's object, those about a static collider to the
// collider's own.
GameObject* receiverOf(const Endpoint* e, Collider* c) {
    if (Rigidbody* rb = bodyOfEndpoint(e)) return &rb->gameObject();
    return c ? &c->gameObject() : nullptr;
}

// Active bodies and static triggers are looked at every step; a pair of sleepers is not.
bool watched(const ColliderRec* trigger, const Endpoint* other) {
    if (!trigger->body) return true;
    bool a = trigger->body->body->isActive();
    bool b = other->kind == Endpoint::Kind::Body && other->body->body->isActive();
    return a || b;
}

}  // namespace

void WorldImpl::collectPairs() {
    touches_.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int pts = m->getNumContacts();
        if (pts == 0) continue;
        Endpoint* e0 = endpointOf(m->getBody0());
        Endpoint* e1 = endpointOf(m->getBody1());
        if (!e0 || !e1) continue;
        bool touching = false;
        // One close enough point makes the pair touch; points 0.01 or more apart are ones Bullet
        // merely keeps cached.
        for (int p = 0; p < pts && !touching; ++p)
            touching = m->getContactPoint(p).getDistance() < kContactDistance;
        if (touching) touches_.push_back({pairKey(e0->id, e1->id), m});
    }
    // deliver() walks both lists beside the sorted pairs of the last step, so it needs them in key
    // order.
    std::sort(touches_.begin(), touches_.end(),
              [](const Touch& a, const Touch& b) { return a.key < b.key; });
    std::sort(triggerTouches_.begin(), triggerTouches_.end(),
              [](const TriggerTouch& a, const TriggerTouch& b) { return a.key < b.key; });
}

void WorldImpl::deliver() {
    // Notices are gathered completely before the first handler runs, because handlers can change
    // the world whose manifolds are being read.
    std::vector<Delivery> out;
    std::vector<Collision> collisions;

    auto sideCollider = [&](const btPersistentManifold* m, bool first, int p) -> Collider* {
        const btManifoldPoint& cp = m->getContactPoint(p);
        return colliderOf(first ? m->getBody0() : m->getBody1(), first ? cp.m_index0 : cp.m_index1);
    };

    // ---- triggers ----
    auto addTrigger = [&](Delivery::Kind kind, Collider* trig, Collider* other) {
        // Trigger side: its own object, and its body's object if that is another one.
        GameObject* t1 = &trig->gameObject();
        out.push_back({kind, t1, other, trig, 0});
        if (Rigidbody* rb = trig->rec_ && trig->rec_->body ? trig->rec_->body->rb : nullptr;
            rb && &rb->gameObject() != t1)
            out.push_back({kind, &rb->gameObject(), other, trig, 0});
        // The other side: its body's object, and the touching collider's object.
        GameObject* o1 = &other->gameObject();
        if (Rigidbody* rb = other->rec_ && other->rec_->body ? other->rec_->body->rb : nullptr)
            o1 = &rb->gameObject();
        out.push_back({kind, o1, trig, other, 0});
        // When the other collider sits on the body's own object this second notice is left out, so
        // that object does not hear of one overlap twice.
        if (&other->gameObject() != o1) out.push_back({kind, &other->gameObject(), trig, other, 0});
    };
    {
        std::vector<PairState> next;
        next.reserve(triggerTouches_.size());
        std::size_t oi = 0, ti = 0;
        // Walks the old and new sorted lists together. Old keys 3 and 5 against new keys 5 and 9:
        // 3 is only old and exits, 5 is in both and stays silent, 9 is only new and enters. A list
        // that has run out gives the largest key, so the other one is worked off.
        while (ti < triggerTouches_.size() || oi < triggerPairs_.size()) {
            std::uint64_t tk = ti < triggerTouches_.size() ? triggerTouches_[ti].key : ~0ull;
            std::uint64_t ok = oi < triggerPairs_.size() ? triggerPairs_[oi].key : ~0ull;
            if (ok < tk) {
                PairState& ps = triggerPairs_[oi++];
                Collider* trig = ps.ca.get();
                Collider* other = ps.cb.get();
                // Gone or hidden on either side: forgotten without a word.
                if (!trig || !other || !trig->rec_ || trig->rec_->id != ps.a || !other->rec_)
                    continue;
                // The other side's endpoint may be gone although its collider lives on, for
                // instance after moving from the static world to a body.
                auto oe = endpoints_.find(ps.b);
                if (oe == endpoints_.end()) continue;
                if (!watched(trig->rec_, oe->second)) {
                    next.push_back(ps);  // both asleep: nothing was looked at, nothing changed
                    continue;
                }
                addTrigger(Delivery::Kind::Exit, trig, other);
                continue;
            }
            // Takes the first entry of a key and skips the rest, which come from further contact
            // points or parts.
            const TriggerTouch& t = triggerTouches_[ti];
            while (ti < triggerTouches_.size() && triggerTouches_[ti].key == tk) ++ti;
            bool existed = ok == tk;
            if (existed) ++oi;
            next.push_back({tk, t.trigger->id, t.other->id, t.trigger->collider, t.otherCollider});
            if (!existed) addTrigger(Delivery::Kind::Enter, t.trigger->collider, t.otherCollider);
        }
        std::sort(next.begin(), next.end(),
                  [](const PairState& a, const PairState& b) { return a.key < b.key; });
        triggerPairs_ = std::move(next);
    }

    // ---- contacts ----
    std::vector<PairState> next;
    next.reserve(touches_.size());
    std::size_t oi = 0, ti = 0;
    while (ti < touches_.size() || oi < pairs_.size()) {
        std::uint64_t tk = ti < touches_.size() ? touches_[ti].key : ~0ull;
        std::uint64_t ok = oi < pairs_.size() ? pairs_[oi].key : ~0ull;
        if (ok < tk) {
            ++oi;  // contacts end silently
            continue;
        }
        // Entries t0 up to ti share one key: manifolds between the same two endpoints become one
        // contact.
        std::size_t t0 = ti;
        while (ti < touches_.size() && touches_[ti].key == tk) ++ti;
        bool existed = ok == tk;
        if (existed) ++oi;
        const btPersistentManifold* m0 = touches_[t0].manifold;
        Endpoint* e0 = endpointOf(m0->getBody0());
        Endpoint* e1 = endpointOf(m0->getBody1());
        // The same order as in the key, smaller id first, whichever way Bullet lists the bodies in
        // a manifold.
        Endpoint* ea = e0->id < e1->id ? e0 : e1;
        Endpoint* eb = e0->id < e1->id ? e1 : e0;
        next.push_back({tk, ea->id, eb->id, nullptr, nullptr});
        if (existed) continue;

        // A new contact: one Collision per side.
        for (int side = 0; side < 2; ++side) {
            Endpoint* self = side == 0 ? ea : eb;
            Endpoint* other = side == 0 ? eb : ea;
            Collision col;
            for (std::size_t k = t0; k < ti; ++k) {
                const auto* m = touches_[k].manifold;
                bool selfFirst = endpointOf(m->getBody0()) == self;
                for (int p = 0; p < m->getNumContacts(); ++p) {
                    const btManifoldPoint& cp = m->getContactPoint(p);
                    if (cp.getDistance() >= kContactDistance) continue;
                    ContactPoint pt;
                    // Bullet's normal points from body 1 towards body 0.
                    pt.point = tv3(selfFirst ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
                    // Turned round for the second body, so the normal points from the other object
                    // towards the receiver. Likewise the point is the one on the other object's
                    // surface.
                    pt.normal = tv3(selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
                    pt.separation = cp.getDistance();
                    pt.thisCollider = sideCollider(m, selfFirst, p);
                    pt.otherCollider = sideCollider(m, !selfFirst, p);
                    col.contacts.push_back(pt);
                }
            }
            // The deepest point comes first and decides which colliders and which object the
            // notice names. Separations of -0.02 and 0.005 put -0.02 in front.
            std::stable_sort(col.contacts.begin(), col.contacts.end(),
                             [](const ContactPoint& a, const ContactPoint& b) {
                                 return a.separation < b.separation;
                             });
            if (col.contacts.empty()) continue;
            col.collider = col.contacts.front().otherCollider;
            col.rigidbody = bodyOfEndpoint(other);
            col.gameObject = receiverOf(other, col.collider);
            col.transform = col.gameObject ? &col.gameObject->transform() : nullptr;
            auto velOf = [](const Endpoint* e) {
                if (e->kind != Endpoint::Kind::Body) return Vec3(0);
                const BodyRec& b = *e->body;
                // Kinematic bodies: the speed of their move this step.
                return tv3(b.rb->kinematic_ ? b.body->getLinearVelocity() : b.impactVelocity);
            };
            // Self minus other: a body at 20 m/s running into one at 5 m/s the same way gives 15.
            // Static objects count as zero.
            col.relativeVelocity = velOf(self) - velOf(other);
            GameObject* target = receiverOf(self, col.contacts.front().thisCollider);
            if (!target || !col.collider) continue;
            collisions.push_back(std::move(col));
            // The collision goes in as an index instead of a pointer, because the list can still
            // grow and move its elements.
            out.push_back({Delivery::Kind::Contact, target, collisions.back().collider,
                           collisions.back().contacts.front().thisCollider, collisions.size() - 1});
        }
    }
    // Stored before the handlers run, so the next step compares with what was found here whatever
    // they do.
    pairs_ = std::move(next);

    // Handlers may hide, destroy or re-shape anything: check each delivery as it comes.
    std::vector<Ref<Component>> comps;
    for (auto& d : out) {
        GameObject* go = d.target.get();
        Collider* other = d.other.get();
        Collider* self = d.self.get();
        if (!go || !go->activeInHierarchy() || !other || !other->rec_ || !self || !self->rec_)
            continue;
        // A snapshot of the components, as a handler may add or remove some while the loop runs.
        comps.clear();
        for (auto& c : go->components()) comps.emplace_back(c.get());
        for (auto& cr : comps) {
            Component* c = cr.get();
            if (!c || !c->isActiveAndEnabled()) continue;
            // Once a handler has removed the other collider, the remaining components are not
            // told, since *other may be gone.
            if (!d.other.get() || !d.other->rec_) break;
            switch (d.kind) {
                case Delivery::Kind::Contact:
                    c->OnCollisionEnter(collisions[d.collision]);
                    break;
                case Delivery::Kind::Enter:
                    c->OnTriggerEnter(*other);
                    break;
                case Delivery::Kind::Exit:
                    c->OnTriggerExit(*other);
                    break;
            }
        }
    }
}

}  // namespace tv::phys

// ---- queries ----

namespace tv::phys {

std::uint32_t WorldImpl::bodyId(const Rigidbody* rb) {
    // Zero stands for no body, including one that has no record here; filters pass over zeros.
    return rb && rb->rec_ ? rb->rec_->endpoint->id : 0;
}

bool WorldImpl::onLayer(const Collider& c, std::uint32_t mask) {
    int layer = c.gameObject().layer();
    // A layer outside 0..31 has no bit in the mask and is accepted by every mask. Otherwise layer
    // 3 passes mask 8 (bit 3) and fails mask 4 (bit 2).
    if (layer < 0 || layer > 31) return true;
    return (mask >> layer) & 1u;
}

void WorldImpl::setGravity(const Vec3& g) {
    gravity = g;
    world_->setGravity(bt(g));
    // Each Bullet body keeps its own gravity, and sleepers are woken so that they feel the new
    // one. A body outside the world gets it in readdBody().
    for (auto& b : bodies_)
        if (b->inWorld && b->rb->useGravity_) {
            b->body->setGravity(bt(g));
            b->body->activate(true);
        }
}

void WorldImpl::adoptExisting() {
    // Picks up components that were enabled before they had a record here. Inactive or already
    // registered ones are left alone.
    for (auto* rb : scene.FindObjectsOfType<Rigidbody>())
        if (rb->isActiveAndEnabled() && !rb->rec_) {
            rb->world_ = owner;
            addBody(*rb);
        }
    for (auto* c : scene.FindObjectsOfType<Collider>())
        if (c->isActiveAndEnabled() && !c->rec_) {
            c->world_ = owner;
            addCollider(*c);
        }
    for (auto* w : scene.FindObjectsOfType<WheelCollider>())
        if (w->isActiveAndEnabled() && !w->registered_) {
            w->world_ = owner;
            addWheel(*w);
        }
    for (auto* j : scene.FindObjectsOfType<HingeJoint>())
        if (j->isActiveAndEnabled() && !j->rec_) {
            j->world_ = owner;
            addJoint(*j);
        }
}

namespace {

struct QueryFilter {
    std::uint32_t mask;
    bool triggers;
    std::array<std::uint32_t, 4> ignoreIds{};  // bodies left out; 0 is no body
    bool accepts(const btCollisionObject* o) const {
        Endpoint* e = endpointOf(o);
        if (!e) return false;
        if (!triggers && e->kind == Endpoint::Kind::Trigger) return false;
        for (std::uint32_t id : ignoreIds)
            if (id && e->id == id) return false;
        // A body's layer is judged per child once the child is known.
        if (e->kind != Endpoint::Kind::Body && !WorldImpl::onLayer(*e->collider->collider, mask))
            return false;
        return true;
    }
    // A body's parts are judged one by one: its triggers ride in its compound.
    bool wants(const Collider& c) const {
        return WorldImpl::onLayer(c, mask) && (triggers || !c.isTrigger());
    }
};

// Whether the segment from a to b, thickened by r, touches the box lo..hi.
bool segmentTouchesBox(const btVector3& a, const btVector3& b, float r, const btVector3& lo,
                       const btVector3& hi) {
    float t0 = 0, t1 = 1;
    // Slab test: for each axis the part of the segment, as fractions 0..1, that lies within the
    // box is cut out, and the segment misses as soon as nothing is left. From x = -3 to 1 against
    // 0..1 with r = 0 the part is 0.75..1. The box grows by r on each side with square corners, so
    // near a corner it may say yes to a near miss.
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i], mn = lo[i] - r, mx = hi[i] + r;
        if (std::abs(d) < 1e-12f) {
            if (a[i] < mn || a[i] > mx) return false;
            continue;
        }
        float ta = (mn - a[i]) / d, tb = (mx - a[i]) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// A query that ignores triggers looks into a body carrying them only when it reaches the
// body's solid parts: a wheel's ray inside a replay's close-call zone would otherwise test
// the zone's box, only to throw the hit away.
bool reachesSolids(const btCollisionObject* o, const QueryFilter& f, const btVector3& from,
                   const btVector3& to, float radius) {
    if (f.triggers) return true;
    const Endpoint* e = endpointOf(o);
    if (!e || e->kind != Endpoint::Kind::Body || !e->body->hasTriggers) return true;
    const BodyRec& b = *e->body;
    if (!b.hasSolids) return false;
    // solidMin and solidMax were measured with the children shifted by the centre of mass, which
    // is Bullet's own body frame, so the inverse of the world transform is all that is needed.
    const btTransform toBody = o->getWorldTransform().inverse();
    constexpr float kSlack = 0.05f;  // beyond the shapes' margins
    return segmentTouchesBox(toBody(from), toBody(to), radius + kSlack, b.solidMin, b.solidMax);
}

struct RayCallback : btCollisionWorld::RayResultCallback {
    const WorldImpl& w;
    QueryFilter f;
    btVector3 from, to;
    int child = -1;
    btVector3 normal{0, 0, 0};
    RayCallback(const WorldImpl& world, QueryFilter filter, const btVector3& a, const btVector3& b)
        : w(world), f(filter), from(a), to(b) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return f.accepts(o) && reachesSolids(o, f, from, to, 0);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        // For a compound Bullet puts the child index into m_triangleIndex, for a mesh the
        // triangle; colliderOf() uses it for bodies only.
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = w.colliderOf(r.m_collisionObject, idx);
        // Returning the present closest fraction rejects the hit without shortening the ray, so
        // shapes behind an unwanted part are still found.
        if (!c || !f.wants(*c)) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        child = idx;
        normal = normalInWorld
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    QueryFilter f;
    btVector3 from, to;
    float radius;
    int child = -1;
    const btCollisionObject* object = nullptr;
    btVector3 point{0, 0, 0}, normal{0, 0, 0};
    SweepCallback(const WorldImpl& world, QueryFilter filter, const btVector3& a,
                  const btVector3& b, float r)
        : w(world), f(filter), from(a), to(b), radius(r) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // The same filter as for rays, with the body's solid bounds widened by the sphere's
        // radius.
        return f.accepts(o) && reachesSolids(o, f, from, to, radius);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = w.colliderOf(r.m_hitCollisionObject, idx);
        if (!c || !f.wants(*c)) return m_closestHitFraction;
        if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        object = r.m_hitCollisionObject;
        child = idx;
        point = r.m_hitPointLocal;  // world space, despite the name
        normal = normalInWorld ? r.m_hitNormalLocal
                               : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    QueryFilter f;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    OverlapCallback(const WorldImpl& world, QueryFilter filter, const btCollisionObject* p)
        : w(world), f(filter), probe(p) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return f.accepts(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // Bullet can also report near points; a positive distance is a gap, not an overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe can arrive on either side, so the found object and its child index are taken
        // from the opposite one.
        bool probeFirst = w0->getCollisionObject() == probe;
        const btCollisionObject* o =
            probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        Collider* c = w.colliderOf(o, probeFirst ? i1 : i0);
        if (c && f.wants(*c) && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
        return 0;
    }
};

QueryFilter filterFor(std::uint32_t mask, QueryTriggerInteraction q,
                      std::span<const Rigidbody* const> ignore) {
    QueryFilter f{mask, q == QueryTriggerInteraction::Collide, {}};
    // The filter has room for four bodies; entries past the fourth are not used.
    for (std::size_t i = 0; i < ignore.size() && i < f.ignoreIds.size(); ++i)
        f.ignoreIds[i] = WorldImpl::bodyId(ignore[i]);
    return f;
}
QueryFilter filterFor(std::uint32_t mask, QueryTriggerInteraction q, const Rigidbody* ignore) {
    return filterFor(mask, q, std::span<const Rigidbody* const>(&ignore, 1));
}

void fillHit(const WorldImpl& w, RaycastHit& hit, const btCollisionObject* o, int child,
             const Vec3& point, const Vec3& normal, float distance) {
    hit.point = point;
    // A zero normal is passed on as it is, as normalizing it would divide by zero.
    hit.normal = glm::length(normal) > 0 ? glm::normalize(normal) : normal;
    hit.distance = distance;
    hit.collider = w.colliderOf(o, child);
    Endpoint* e = endpointOf(o);
    hit.rigidbody = e && e->body ? e->body->rb : nullptr;
}

}  // namespace
}  // namespace tv::phys

namespace tv {

using namespace phys;

PhysicsWorld::PhysicsWorld(Scene& scene)
    : impl_(std::make_unique<WorldImpl>(scene)), backend_(impl_.get()) {
    impl_->owner = this;
}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::of(const Scene& scene) {
    return scene.system<PhysicsWorld>();
}

Vec3 PhysicsWorld::gravity() const {
    return impl_->gravity;
}
void PhysicsWorld::setGravity(const Vec3& g) {
    impl_->setGravity(g);
}

void PhysicsWorld::fixedStep(Scene&, float dt) {
    impl_->step(dt);
}

void PhysicsWorld::SyncTransforms() {
    // New colliders and bodies must be placed before their poses can be synced.
    impl_->flush();
    impl_->syncPoses();
}

int PhysicsWorld::bodyCount() const {
    return impl_->bodyCount();
}
int PhysicsWorld::staticColliderCount() const {
    return impl_->staticCount();
}

PhysicsWorld::PairCounts PhysicsWorld::pairCounts() const {
    PairCounts c;
    const btBroadphasePairArray& pairs = impl_->world().getPairCache()->getOverlappingPairArray();
    c.pairs = pairs.size();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* a = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        // Counts kinematic against dynamic pairs; a partner that is static or kinematic is left
        // out, static triggers included.
        if ((a->isKinematicObject() && !b->isStaticOrKinematicObject()) ||
            (b->isKinematicObject() && !a->isStaticOrKinematicObject()))
            ++c.kinematic;
    }
    return c;
}

void PhysicsWorld::setLooseKinematicBoxes(bool on) {
    static_cast<DynamicsWorld&>(impl_->world()).loose = on;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, std::uint32_t layerMask,
                           QueryTriggerInteraction triggers, const Rigidbody* ignoreBody) {
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers,
                   std::span<const Rigidbody* const>(&ignoreBody, 1));
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, std::uint32_t layerMask,
                           QueryTriggerInteraction triggers,
                           std::span<const Rigidbody* const> ignoreBodies) {
    hit = RaycastHit{};
    float len = glm::length(direction);
    // Written as negations so that NaN is refused along with zero and negative values.
    if (!(len > 0) || !(maxDistance > 0)) return false;
    // Places pending colliders and rebuilds dirty bodies, but does not sync poses: a transform
    // moved since the last step is found at its new place only after SyncTransforms(), unless its
    // body was rebuilt.
    impl_->flush();
    Vec3 dir = direction / len;
    // Bullet wants a finite segment; the city is far smaller than this.
    float dist = std::min(maxDistance, 1e5f);
    btVector3 from = bt(origin), to = bt(origin + dir * dist);
    RayCallback cb(*impl_, filterFor(layerMask, triggers, ignoreBodies), from, to);
    impl_->world().rayTest(from, to, cb);
    if (!cb.m_collisionObject) return false;
    // The fraction refers to the capped length: 0.25 of a 20 m ray is a hit at 5 m.
    float f = cb.m_closestHitFraction;
    fillHit(*impl_, hit, cb.m_collisionObject, cb.child, origin + dir * (dist * f), tv3(cb.normal),
            dist * f);
    return hit.collider != nullptr;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                           std::uint32_t layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction,
                              RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                              QueryTriggerInteraction triggers, const Rigidbody* ignoreBody) {
    return SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers,
                      std::span<const Rigidbody* const>(&ignoreBody, 1));
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction,
                              RaycastHit& hit, float maxDistance, std::uint32_t layerMask,
                              QueryTriggerInteraction triggers,
                              std::span<const Rigidbody* const> ignoreBodies) {
    hit = RaycastHit{};
    float len = glm::length(direction);
    if (!(len > 0) || !(maxDistance > 0) || !(radius > 0)) return false;
    impl_->flush();
    Vec3 dir = direction / len;
    float dist = std::min(maxDistance, 1e5f);
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), bt(origin));
    btTransform to(btQuaternion::getIdentity(), bt(origin + dir * dist));
    SweepCallback cb(*impl_, filterFor(layerMask, triggers, ignoreBodies), bt(origin),
                     bt(origin + dir * dist), radius);
    impl_->world().convexSweepTest(&sphere, from, to, cb);
    if (!cb.object) return false;
    // The distance is how far the sphere's centre travelled before touching, while the point lies
    // on the surface that was hit.
    float f = cb.m_closestHitFraction;
    fillHit(*impl_, hit, cb.object, cb.child, tv3(cb.point), tv3(cb.normal), dist * f);
    return hit.collider != nullptr;
}

static std::vector<Collider*> overlap(WorldImpl& w, btCollisionShape& shape, const btTransform& at,
                                      std::uint32_t mask, QueryTriggerInteraction q) {
    w.flush();
    // The probe is a local object that is not added to the world and has no endpoint.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(at);
    OverlapCallback cb(w, filterFor(mask, q, nullptr), &probe);
    w.world().contactTest(&probe, cb);
    return std::move(cb.found);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius,
                                                   std::uint32_t layerMask,
                                                   QueryTriggerInteraction triggers) {
    if (!(radius > 0)) return {};
    btSphereShape s(radius);
    return overlap(*impl_, s, btTransform(btQuaternion::getIdentity(), bt(center)), layerMask,
                   triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapBox(const Vec3& center, const Vec3& halfExtents,
                                                const Quat& rotation, std::uint32_t layerMask,
                                                QueryTriggerInteraction triggers) {
    // Negative half extents are turned positive and zero ones raised to 0.0001, so a flat box
    // still works as a thin plate.
    btBoxShape b(bt(glm::max(glm::abs(halfExtents), Vec3(1e-4f))));
    return overlap(*impl_, b, bt(center, rotation), layerMask, triggers);
}

PhysicsWorld* installPhysics(Scene& scene) {
    // A second call returns the world already installed. A new one takes over the active
    // components living in the scene, which had no world to register with until now.
    if (auto* w = PhysicsWorld::of(scene)) return w;
    auto* w = scene.emplaceSystem<PhysicsWorld>(scene);
    static_cast<phys::WorldImpl&>(w->backend()).adoptExisting();
    return w;
}

}  // namespace tv
