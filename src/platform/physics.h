#pragma once
// Rigid bodies, colliders, triggers, contact notices and queries. The world is a scene
// system; Bullet does the work behind it and never shows through this header.
//
// Notices: after each physics step, on the main thread, components on a body's object get
// OnCollisionEnter once per new touching pair (again only after the pair separated) and
// OnTriggerEnter / OnTriggerExit from the step's overlap sets. Both sides are told. A pair
// that ends because one side was destroyed or hidden is forgotten silently. Kinematic
// bodies never touch each other or static colliders, but they do enter triggers.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

class Rigidbody;
class Collider;
class WheelCollider;
class PhysicsWorld;

namespace phys {
struct BodyRec;
struct ColliderRec;
struct JointRec;
class Backend;
class WorldImpl;
}  // namespace phys

enum class ForceMode {
    Force,           // N, scaled by dt and 1/mass
    Acceleration,    // m/s², scaled by dt, mass ignored
    Impulse,         // N·s, scaled by 1/mass
    VelocityChange,  // m/s, as given
};

enum class CollisionDetectionMode { Discrete, Continuous };

// Bit set; rotation freezes are about the world axes.
enum RigidbodyConstraints : unsigned {
    kConstraintsNone = 0,
    kFreezeRotationX = 1u << 0,
    kFreezeRotationY = 1u << 1,
    kFreezeRotationZ = 1u << 2,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezePositionX = 1u << 3,
    kFreezePositionY = 1u << 4,
    kFreezePositionZ = 1u << 5,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
};

enum class QueryTriggerInteraction { Ignore, Collide };

// Layer masks for queries; a collider is on its game object's layer.
constexpr std::uint32_t kAllLayers = 0xffffffffu;
constexpr int kIgnoreRaycastLayer = 2;
constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct ContactPoint {
    Vec3 point{0};         // on the other collider's surface
    Vec3 normal{0};        // unit, pointing from the other collider towards this one
    float separation = 0;  // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// Passed to OnCollisionEnter; pointers are valid during the call only.
struct Collision {
    Collider* collider = nullptr;      // the other collider (of the first contact)
    Rigidbody* rigidbody = nullptr;    // the other's body, null for a static collider
    GameObject* gameObject = nullptr;  // the other's object (its body's object if it has one)
    Transform* transform = nullptr;
    std::vector<ContactPoint> contacts;  // deepest first
    Vec3 relativeVelocity{0};            // this body's velocity minus the other's
    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<std::size_t>(i)]; }
};

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's body, null if static
    GameObject* gameObject() const;  // the collider's object
    Transform* transform() const;
};

// A dynamic or kinematic body. Its shape is the compound of the non-trigger colliders on
// its object and on child objects that have no body of their own.
class Rigidbody : public ComponentT<Rigidbody> {
  public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    float mass() const { return mass_; }  // kg, > 0
    void setMass(float kg);
    // Linear drag: v *= 1 / (1 + drag·dt) each step. Cheap to set every step.
    float drag() const { return drag_; }
    void setDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    // Kinematic bodies move only when their pose is set and push dynamic ones. Turning
    // kinematic on stops the body where it is.
    bool isKinematic() const { return kinematic_; }
    void setIsKinematic(bool on);
    CollisionDetectionMode collisionDetectionMode() const { return ccd_; }
    void setCollisionDetectionMode(CollisionDetectionMode m);
    unsigned constraints() const { return constraints_; }
    void setConstraints(unsigned c);

    // In the object's own axes; by default the volume centre of its colliders.
    Vec3 centerOfMass() const;
    void setCenterOfMass(const Vec3& local);
    void ResetCenterOfMass();
    Vec3 worldCenterOfMass() const;
    // Diagonal of the inertia tensor in the object's axes (kg·m²).
    Vec3 inertiaTensor() const;

    Vec3 velocity() const;  // m/s, world, of the centre of mass
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // rad/s, world
    void setAngularVelocity(const Vec3& w);

    // World pose of the body's object. Setting it teleports (a kinematic body carries
    // whatever it touches along).
    Vec3 position() const;
    Quat rotation() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    // Kinematic: the pose the body reaches in the next step (pushing what is in the way).
    // Dynamic: a teleport, as setPosition.
    void MovePosition(const Vec3& p);
    void MoveRotation(const Quat& q);

    void AddForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vec3& localF, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& t, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& localT, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& f, const Vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    // World velocity of a world point moving with the body.
    Vec3 GetPointVelocity(const Vec3& worldPoint) const;

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class phys::WorldImpl;
    friend class PhysicsWorld;
    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    CollisionDetectionMode ccd_ = CollisionDetectionMode::Discrete;
    unsigned constraints_ = kConstraintsNone;
    bool comSet_ = false;
    Vec3 com_{0};
    // Held while the body is not in a world (inactive, or before its first step).
    Vec3 velocity_{0}, angularVelocity_{0};
    // Forces added since the last step (world, at the centre of mass).
    Vec3 force_{0}, torque_{0};
    phys::BodyRec* rec_ = nullptr;
    PhysicsWorld* world_ = nullptr;
};

// Base of every collider. Without a body among its object's ancestors it is static.
class Collider : public Component {
  public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool on);
    // The surface. Two touching sides multiply their frictions and their bouncinesses; a
    // body takes the lowest friction and the highest bounciness among its solid colliders.
    float friction() const { return friction_; }  // >= 0, 0.5 by default
    void setFriction(float f);
    float bounciness() const { return bounciness_; }  // 0..1, 0 by default
    void setBounciness(float b);
    // The body this collider belongs to, or null when static.
    Rigidbody* attachedRigidbody() const;
    // World axis-aligned box around the shape.
    Bounds bounds() const;
    // Box around the shape in the axes of `frame` (a body's own, say).
    Bounds boundsIn(const Transform& frame) const;
    // Nearest point of the collider to p; p itself when inside.
    virtual Vec3 ClosestPoint(const Vec3& p) const = 0;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    Collider() = default;
    Collider(const Collider& o)
        : Component(o),
          isTrigger_(o.isTrigger_),
          friction_(o.friction_),
          bounciness_(o.bounciness_) {}
    void shapeChanged();
    // Bounds of the shape in the object's own axes, before its pose and scale.
    virtual Bounds localBounds() const = 0;

  private:
    friend class phys::WorldImpl;
    bool isTrigger_ = false;
    float friction_ = 0.5f;
    float bounciness_ = 0;
    phys::ColliderRec* rec_ = nullptr;
    PhysicsWorld* world_ = nullptr;
};

class BoxCollider : public ComponentT<BoxCollider, Collider> {
  public:
    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    Vec3 size() const { return size_; }
    void setSize(const Vec3& s);
    // Rounds every edge and corner by this radius (m), inside the size (0: the physics
    // engine's own few centimetres).
    // At most half the smallest side.
    float edgeRadius() const { return edgeRadius_; }
    void setEdgeRadius(float r);
    Vec3 ClosestPoint(const Vec3& p) const override;

  protected:
    Bounds localBounds() const override;

  private:
    Vec3 center_{0};
    Vec3 size_{1};
    float edgeRadius_ = 0;
};

class SphereCollider : public ComponentT<SphereCollider, Collider> {
  public:
    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    Vec3 ClosestPoint(const Vec3& p) const override;

  protected:
    Bounds localBounds() const override;

  private:
    Vec3 center_{0};
    float radius_ = 0.5f;
};

class CapsuleCollider : public ComponentT<CapsuleCollider, Collider> {
  public:
    enum class Axis { X = 0, Y = 1, Z = 2 };
    Vec3 center() const { return center_; }
    void setCenter(const Vec3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }  // end to end, caps included
    void setHeight(float h);
    Axis direction() const { return axis_; }
    void setDirection(Axis a);
    Vec3 ClosestPoint(const Vec3& p) const override;

  protected:
    Bounds localBounds() const override;

  private:
    Vec3 center_{0};
    float radius_ = 0.5f;
    float height_ = 2;
    Axis axis_ = Axis::Y;
};

// Static triangle mesh (the city). On a body it is ignored, with a log line.
class MeshCollider : public ComponentT<MeshCollider, Collider> {
  public:
    const MeshPtr& sharedMesh() const { return mesh_; }
    void setSharedMesh(MeshPtr m);
    Vec3 ClosestPoint(const Vec3& p) const override;

  protected:
    Bounds localBounds() const override;

  private:
    MeshPtr mesh_;
};

// A hinge between this object's body and connectedBody (the world when null), about
// `axis` through `anchor`, both in this object's axes. The two bodies do not collide.
class HingeJoint : public ComponentT<HingeJoint> {
  public:
    HingeJoint() = default;
    HingeJoint(const HingeJoint& o);
    ~HingeJoint() override;

    Ref<Rigidbody> connectedBody;
    Vec3 anchor{0};
    Vec3 axis{1, 0, 0};
    bool useLimits = false;
    float minAngle = 0, maxAngle = 0;  // degrees

    void OnCloned(const CloneMap& m) override { m.fix(connectedBody); }
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class phys::WorldImpl;
    phys::JointRec* rec_ = nullptr;
    PhysicsWorld* world_ = nullptr;
};

// The physics world of one scene: steps Bullet once per fixed step (no substeps), syncs
// poses with the transforms and delivers the notices.
class PhysicsWorld : public SceneSystem {
  public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world installed in the scene, or null.
    static PhysicsWorld* of(const Scene& scene);

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    // Nearest hit along a ray; direction need not be unit length.
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                 float maxDistance = kInfinity, std::uint32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore,
                 const Rigidbody* ignoreBody = nullptr);
    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                 std::uint32_t layerMask = kDefaultRaycastLayers);
    // The same, leaving out up to four bodies (a vehicle and its trailer).
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                 std::uint32_t layerMask, QueryTriggerInteraction triggers,
                 std::span<const Rigidbody* const> ignoreBodies);
    // A sphere swept along a ray; the first collider it touches.
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                    float maxDistance = kInfinity, std::uint32_t layerMask = kDefaultRaycastLayers,
                    QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore,
                    const Rigidbody* ignoreBody = nullptr);
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit& hit,
                    float maxDistance, std::uint32_t layerMask, QueryTriggerInteraction triggers,
                    std::span<const Rigidbody* const> ignoreBodies);
    // Colliders touching a sphere or an oriented box (half extents).
    std::vector<Collider*> OverlapSphere(
        const Vec3& center, float radius, std::uint32_t layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    std::vector<Collider*> OverlapBox(
        const Vec3& center, const Vec3& halfExtents, const Quat& rotation = Quat(1, 0, 0, 0),
        std::uint32_t layerMask = kAllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    // Brings moved transforms and new colliders into the world now; the step does it
    // itself, queries between steps only see what a step or this call brought in.
    void SyncTransforms();

    // Counts, for tests and the benchmark.
    int bodyCount() const;
    int staticColliderCount() const;
    // The broadphase's pairs after the last step; kinematic: a kinematic body and a moving one.
    struct PairCounts {
        int pairs = 0;
        int kinematic = 0;
    };
    PairCounts pairCounts() const;
    // Kinematic bodies keep loose broadphase boxes (the default); off only for a comparison.
    void setLooseKinematicBoxes(bool on);

    void fixedStep(Scene&, float dt) override;

    // The engine behind the world, as the components reach it.
    phys::Backend& backend() { return *backend_; }

  private:
    std::unique_ptr<phys::WorldImpl> impl_;
    phys::Backend* backend_ = nullptr;  // impl_, through its interface
};

// Adds the physics world to a scene (once; a second call returns the first world).
PhysicsWorld* installPhysics(Scene& scene);

}  // namespace tv
