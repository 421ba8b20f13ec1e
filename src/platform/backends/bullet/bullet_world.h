#pragma once
// The Bullet side of PhysicsWorld. Only platform code includes this.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"
#include "platform/physics_backend.h"
#include "platform/wheel_collider.h"

namespace tv::phys {

// Collision groups. Kinematic and static solids never meet each other, so 300 replays
// parked along the roads cost the narrow phase nothing. Static triggers (and kinematic
// bodies made of triggers only) meet moving bodies. A body's own triggers ride in its
// compound, so they cost no broadphase entry of their own; their contact points are taken
// out before the solver sees them.
enum Group : int {
    kStatic = 1 << 0,
    kDynamic = 1 << 1,
    kKinematic = 1 << 2,
    kStaticTrigger = 1 << 3,
};
int maskFor(int group);

inline btVector3 bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 tv3(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat tvq(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform bt(const Vec3& p, const Quat& q) {
    return btTransform(bt(q), bt(p));
}

struct BodyRec;
struct ColliderRec;

// What a Bullet collision object stands for; its user pointer.
struct Endpoint {
    enum class Kind { Body, Static, Trigger } kind = Kind::Static;
    std::uint32_t id = 0;             // never reused
    BodyRec* body = nullptr;          // Body
    ColliderRec* collider = nullptr;  // Static and Trigger (a static trigger)
};

struct ColliderRec {
    Collider* collider = nullptr;
    const Transform* tf = nullptr;  // the collider's, cached for the per-step checks
    BodyRec* body = nullptr;        // null: static
    std::uint32_t id = 0;           // names it in trigger pairs; new at every placement
    bool placed = false;            // homed to a body or to the static world
    bool shapeDirty = true;
    bool trigger = false;  // as placed
    int childIndex = -1;   // in the body's compound
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btCollisionObject> object;     // static colliders only
    std::unique_ptr<Endpoint> endpoint;            // static colliders only
    btTransform rel = btTransform::getIdentity();  // shape pose in the body object's frame
    std::uint64_t chainVersion = 0;                // own placements between it and its body
    std::uint64_t poseVersion = 0;                 // static: the transform's version
    Vec3 volumeCentre{0};                          // in the body object's frame
    float volume = 0;
};

struct BodyRec {
    Rigidbody* rb = nullptr;
    Transform* tf = nullptr;  // the body's object's
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<Endpoint> endpoint;
    std::vector<ColliderRec*> parts;     // every collider homed here
    std::vector<ColliderRec*> children;  // in compound order, triggers included
    std::vector<WheelCollider*> wheels;
    bool hasSolids = false, hasTriggers = false;
    bool sprungDirty = true;  // wheel shares follow the layout, the mass and the centre
    btVector3 com{0, 0, 0};   // centre of mass in the object's frame
    btVector3 inertia{1, 1, 1};
    float solidExtent = 0.05f;  // smallest side of the solid parts' box, for the sweep
    btVector3 solidMin{0, 0, 0}, solidMax{0, 0, 0};  // the solid parts' box, in the body's frame
    btVector3 impactVelocity{0, 0, 0};  // before the step's solve: what a contact reports
    std::uint64_t poseVersion = 0;
    int depth = 0;
    int group = 0;
    bool inWorld = false;
    bool dirty = true;
    bool hasMove = false;  // a MovePosition / MoveRotation is pending
    Vec3 movePos{0};
    Quat moveRot{1, 0, 0, 0};
    // Kinematic: the box the broadphase holds, looser than the body so that a replay
    // moving a few centimetres a step does not rebuild the tree every step.
    bool looseBox = false;
    btVector3 looseMin{0, 0, 0}, looseMax{0, 0, 0};
    // Kinematic: its pose was written since the last step (the step works out the velocity
    // of the move), and the step after that one still settles it (standing still).
    bool kinMoved = true, kinSettling = false;
};

struct JointRec {
    HingeJoint* joint = nullptr;
    std::unique_ptr<btHingeConstraint> constraint;
    BodyRec* a = nullptr;
    BodyRec* b = nullptr;
    bool dirty = true;
};

class WorldImpl : public Backend {
  public:
    explicit WorldImpl(Scene& scene);
    ~WorldImpl() override;

    Scene& scene;
    PhysicsWorld* owner = nullptr;
    Vec3 gravity{0, -9.81f, 0};

    // Registers components that were enabled before the world existed.
    void adoptExisting();
    void setGravity(const Vec3& g);

    // Registration from the components.
    void addBody(Rigidbody& rb) override;
    void removeBody(Rigidbody& rb) override;
    void addCollider(Collider& c) override;
    void removeCollider(Collider& c) override;
    void colliderShapeChanged(Collider& c) override;
    void addWheel(WheelCollider& w) override;
    void removeWheel(WheelCollider& w) override;
    void addJoint(HingeJoint& j) override;
    void removeJoint(HingeJoint& j) override;
    void bodyFlagsChanged(BodyRec& b) override;  // kinematic, gravity, ccd, constraints
    void bodyMassChanged(BodyRec& b) override;

    // The bodies, for the components (bullet_bodies.cpp).
    Vec3 velocity(const BodyRec& b) const override;
    Vec3 angularVelocity(const BodyRec& b) const override;
    void setVelocity(BodyRec& b, const Vec3& v) override;
    void setAngularVelocity(BodyRec& b, const Vec3& w) override;
    void stop(BodyRec& b) override;
    Vec3 centerOfMass(const BodyRec& b) const override;
    Vec3 inertia(const BodyRec& b) const override;
    Vec3 inverseInertiaTimes(const BodyRec& b, const Vec3& t) const override;
    Vec3 inertiaTimes(const BodyRec& b, const Vec3& t) const override;
    bool inWorld(const BodyRec& b) const override;
    bool isAwake(const BodyRec& b) const override;
    void wake(BodyRec& b) override;
    void sleep(BodyRec& b) override;
    bool pendingMove(const BodyRec& b, Vec3& position, Quat& rotation) const override;
    void setMove(BodyRec& b, const Vec3& position, const Quat& rotation) override;
    void cancelMove(BodyRec& b) override;
    bool placedBody(const ColliderRec& c, Rigidbody*& body) const override;

    // Rebuilds what changed and pushes moved transforms into Bullet.
    void flush() override;
    void syncPoses();
    void step(float dt);
    // Bullet's kinematic state saving, from the poses syncPoses wrote.
    void saveKinematicState(float dt);

    btDiscreteDynamicsWorld& world() { return *world_; }
    Vec3 objectPosition(const BodyRec& b) const;
    Quat objectRotation(const BodyRec& b) const;
    Collider* colliderOf(const btCollisionObject* obj, int childIndex) const;
    static bool onLayer(const Collider& c, std::uint32_t mask);
    static std::uint32_t bodyId(const Rigidbody* rb);

    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    int staticCount() const { return static_cast<int>(statics_.size()); }

  private:
  public:
    // Contact pairs are keyed by the two endpoints; trigger pairs by the trigger collider
    // and the endpoint of what it overlaps.
    struct PairState {
        std::uint64_t key;
        std::uint32_t a, b;
        Ref<Collider> ca, cb;  // contact: the touching colliders; trigger: trigger, other
    };
    struct Touch {
        std::uint64_t key;
        const btPersistentManifold* manifold;
    };
    struct TriggerTouch {
        std::uint64_t key;
        ColliderRec* trigger;
        Endpoint* other;
        Collider* otherCollider;
    };
    // Called by the dispatcher after the narrow phase: takes trigger points out.
    void sortOutTriggers();
    bool isTriggerSide(const Endpoint* e, int childIndex) const;

  private:
    std::uint32_t newEndpointId() { return ++nextId_; }
    void registerEndpoint(Endpoint& e) { endpoints_[e.id] = &e; }
    void forgetEndpoint(Endpoint* e);
    void detachCollider(ColliderRec& r);
    void placeCollider(ColliderRec& r);
    BodyRec* findHome(const Collider& c) const;
    void rebuildBody(BodyRec& b);
    void buildShape(ColliderRec& r, const Transform* frame);
    void addStatic(ColliderRec& r);
    void removeObject(btCollisionObject* obj);
    void readdBody(BodyRec& b);
    void rebuildJoint(JointRec& j);
    void markSubtree(GameObject& go);
    btTransform objectPose(const BodyRec& b) const;
    void updateSprungMasses(BodyRec& b);
    void simulateWheels(float dt);
    void applyForces(float dt);
    void writeBack();
    void collectPairs();
    void deliver();

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;  // a Dispatcher (see the .cpp)
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;

    std::vector<std::unique_ptr<BodyRec>> bodies_;
    std::vector<std::unique_ptr<ColliderRec>> colliders_;
    std::vector<ColliderRec*> statics_;
    std::vector<std::unique_ptr<JointRec>> joints_;
    std::vector<WheelCollider*> wheels_;
    std::unordered_map<std::uint32_t, Endpoint*> endpoints_;
    std::unordered_map<const Transform*, BodyRec*> bodyAt_;  // each body by its object
    std::uint32_t nextId_ = 0;
    bool dirty_ = true;
    bool wheelsDirty_ = true;

    std::vector<PairState> pairs_;         // touching after the last step, sorted by key
    std::vector<PairState> triggerPairs_;  // overlapping after the last step, sorted by key
    std::vector<Touch> touches_;
    std::vector<TriggerTouch> triggerTouches_;
    std::vector<BodyRec*> writeOrder_;
    bool writeOrderDirty_ = true;
};

}  // namespace tv::phys
