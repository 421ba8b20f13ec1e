// One physics step of a city-sized scene: a driven four-wheel car circling on open ground, two
// replays riding beside it (their close-call zones over it, so kinematic bodies move among
// real pairs every step) and the rest moving along lanes between box buildings, each replay a
// compound body with a close-call zone. The bare-Bullet twin has the same ground, the same
// bodies (the zone a child of each compound, the replays giving no contact response) and the
// same car on Bullet's own raycast wheels, with no triggers or notices.
//
// The broadphase both ways: ours keeps kinematic bodies in loose boxes, and so does the bare
// world here (BM_BareBulletStep); the *Tight pair has both on exact boxes.
//
// Each benchmark checks every timed step: four wheels on the ground and the riders' pairs
// there, or it stops with an error. TARVOCK_BENCH_BREAK=edge starts the car at the edge of
// the ground (where it used to fall off) to show the check refusing.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/wheel_collider.h"

namespace {

using tv::Vec3;

constexpr float kDt = 0.02f;
constexpr int kLanes = 20;
constexpr float kLaneZ0 = -145, kLaneGap = 15;
constexpr float kCityX = 600;
constexpr float kSpeed = 10;         // m/s of the lane replays
constexpr float kCarSpeed = 7;       // m/s the car holds on its circle
constexpr float kSteer = 10;         // degrees of the front wheels
constexpr float kRideBeside = 2.8f;  // m from the car's centre line to a rider's
constexpr int kRiders = 2;
constexpr int kSettle = 300;  // steps before the clock: the car is on its circle by then

// Where the car starts, heading +x: the open field north of the lanes, or (the broken
// premise) the ground's far edge.
Vec3 carStart() {
    const char* b = std::getenv("TARVOCK_BENCH_BREAK");
    if (b && std::strcmp(b, "edge") == 0) return {-250, 0.3f, 270};
    return {0, 0.3f, 210};
}

// Flat ground 600 x 420 in 10 m cells: box buildings between the lanes (z -150..150) and an
// open field beyond them (z 150..270) where the car drives.
tv::Mesh cityMesh() {
    tv::Mesh m;
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        auto base = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), {a, b, c, d});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 42; ++j) {
            float x = -300 + i * 10.0f, z = -150 + j * 10.0f;
            quad({x, 0, z}, {x, 0, z + 10}, {x + 10, 0, z + 10}, {x + 10, 0, z});
        }
    for (int k = 0; k + 1 < kLanes; ++k)
        for (int b = 0; b < 8; ++b) {
            float cx = -280 + b * 75.0f + (k % 3) * 9.0f, cz = kLaneZ0 + k * kLaneGap + 7.5f;
            float hx = 3, hz = 2.5f, h = 8 + (b * 7 + k * 3) % 20;
            Vec3 p[8] = {{cx - hx, 0, cz - hz}, {cx + hx, 0, cz - hz}, {cx + hx, 0, cz + hz},
                         {cx - hx, 0, cz + hz}, {cx - hx, h, cz - hz}, {cx + hx, h, cz - hz},
                         {cx + hx, h, cz + hz}, {cx - hx, h, cz + hz}};
            quad(p[4], p[7], p[6], p[5]);
            quad(p[0], p[4], p[5], p[1]);
            quad(p[1], p[5], p[6], p[2]);
            quad(p[2], p[6], p[7], p[3]);
            quad(p[3], p[7], p[4], p[0]);
        }
    return m;
}

// Replays 0 and 1 ride beside the car; the others drive the lanes.
Vec3 replaySpot(int i) {
    int lane = i % kLanes, slot = i / kLanes;
    return {-280 + slot * 40.0f, 0, kLaneZ0 + lane * kLaneGap};
}

float wrapX(float x) {
    return x > 290 ? x - kCityX : x;
}

// Throttle towards the circle's speed (a share of full drive, negative to slow down), with
// a memory of the error so that both cars hold the same speed whatever their drag.
struct Throttle {
    float held = 0;
    float operator()(float speed) {
        const float e = kCarSpeed - speed;
        held = std::clamp(held + e * kDt, -1.0f, 1.0f);
        return std::clamp(e * 0.5f + held, -0.5f, 1.0f);
    }
};

// What every timed step must hold, and what it held on average.
struct Premise {
    long steps = 0, grounded = 0, pairs = 0, kinematicPairs = 0;
    double speed = 0;
    std::string broken;
    int wantKinematic = 0;

    void check(int wheelsDown, int pairCount, int kinematicCount, float carSpeed) {
        ++steps;
        grounded += wheelsDown;
        pairs += pairCount;
        kinematicPairs += kinematicCount;
        speed += carSpeed;
        if (!broken.empty()) return;
        if (wheelsDown < 4)
            broken = "a wheel left the ground at step " + std::to_string(steps);
        else if (kinematicCount < wantKinematic)
            broken = "the riders lost their pairs at step " + std::to_string(steps);
    }
    void report(benchmark::State& state) const {
        if (!broken.empty()) {
            state.SkipWithError(broken.c_str());
            return;
        }
        const double n = static_cast<double>(std::max(steps, 1L));
        state.counters["wheels_down"] = static_cast<double>(grounded) / n;
        state.counters["pairs"] = static_cast<double>(pairs) / n;
        state.counters["kinematic_pairs"] = static_cast<double>(kinematicPairs) / n;
        state.counters["car_speed"] = speed / n;
    }
};

// ---- ours ----

struct OurCity {
    tv::Platform platform;
    std::unique_ptr<tv::Scene> scene;
    tv::PhysicsWorld* physics = nullptr;
    std::vector<tv::Transform*> replays;
    tv::GameObject* car = nullptr;
    tv::Rigidbody* carBody = nullptr;
    tv::WheelCollider* wheels[4] = {};
    Throttle throttle;

    OurCity(int n, bool loose) {
        scene = std::make_unique<tv::Scene>(platform);
        physics = tv::installPhysics(*scene);
        physics->setLooseKinematicBoxes(loose);
        tv::Scene::BuildScope build(*scene);
        auto* city = scene->CreateGameObject("City");
        city->AddComponent<tv::MeshCollider>()->setSharedMesh(tv::makeMesh(cityMesh()));
        for (int i = 0; i < n; ++i) {
            auto* v = scene->CreateGameObject("Replay");
            v->setTag("vehicle");
            v->transform().setPosition(replaySpot(i));
            auto* rb = v->AddComponent<tv::Rigidbody>();
            rb->setMass(1500);
            rb->setIsKinematic(true);
            auto* body = scene->CreateGameObject("Body", &v->transform());
            auto* b = body->AddComponent<tv::BoxCollider>();
            b->setSize({2, 1.2f, 4.5f});
            b->setCenter({0, 0.8f, 0});
            auto* cabin = scene->CreateGameObject("Cabin", &v->transform());
            auto* c = cabin->AddComponent<tv::BoxCollider>();
            c->setSize({1.8f, 0.8f, 2});
            c->setCenter({0, 1.8f, -0.3f});
            auto* zone = scene->CreateGameObject("Zone", &v->transform());
            zone->setTag("close event");
            auto* z = zone->AddComponent<tv::BoxCollider>();
            z->setSize({6, 3, 9});
            z->setCenter({0, 1.5f, 0});
            z->setIsTrigger(true);
            replays.push_back(&v->transform());
        }
        car = scene->CreateGameObject("Car");
        car->transform().setPosition(carStart());
        car->transform().setRotation(tv::quatFromEuler({0, 90, 0}));
        carBody = car->AddComponent<tv::Rigidbody>();
        carBody->setMass(1500);
        carBody->setDrag(0.1f);
        carBody->setCenterOfMass({0, 0.1f, 0});
        auto* body = scene->CreateGameObject("Body", &car->transform());
        auto* box = body->AddComponent<tv::BoxCollider>();
        box->setSize({1.8f, 0.5f, 4});
        box->setCenter({0, 0.6f, 0});
        const Vec3 spots[4] = {
            {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}, {-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            auto* w = scene->CreateGameObject("Wheel", &car->transform());
            w->transform().setLocalPosition(spots[i]);
            wheels[i] = w->AddComponent<tv::WheelCollider>();
            wheels[i]->radius = 0.35f;
            wheels[i]->suspensionDistance = 0.3f;
        }
    }

    int ridersWanted() const { return std::min(static_cast<int>(replays.size()), kRiders); }

    float carSpeed() const { return glm::dot(carBody->velocity(), car->transform().forward()); }

    void once() {
        const tv::Transform& ct = car->transform();
        for (std::size_t i = 0; i < replays.size(); ++i) {
            tv::Transform* t = replays[i];
            if (static_cast<int>(i) < kRiders) {
                const float side = i == 0 ? kRideBeside : -kRideBeside;
                Vec3 p = ct.position() + ct.right() * side;
                p.y = 0;
                t->setPositionAndRotation(p, ct.rotation());
            } else {
                Vec3 p = t->position();
                t->setPosition({wrapX(p.x + kSpeed * kDt), p.y, p.z});
            }
        }
        const float drive = throttle(carSpeed());
        for (int i = 0; i < 4; ++i) {
            wheels[i]->motorTorque = i >= 2 ? 600 * drive : 0;
            wheels[i]->steerAngle = i < 2 ? kSteer : 0;
        }
        physics->fixedStep(*scene, kDt);
    }

    void check(Premise& p) const {
        int down = 0;
        for (auto* w : wheels) down += w->isGrounded() ? 1 : 0;
        const tv::PhysicsWorld::PairCounts c = physics->pairCounts();
        p.check(down, c.pairs, c.kinematic, carSpeed());
    }
};

void physicsStep(benchmark::State& state, bool loose) {
    OurCity city(static_cast<int>(state.range(0)), loose);
    for (int i = 0; i < kSettle; ++i) city.once();
    Premise premise;
    premise.wantKinematic = city.ridersWanted();
    TVBENCH_COUNT_FROM_HERE();
    for (auto _ : state) {
        city.once();
        city.check(premise);
    }
    TVBENCH_COUNT_NO_MORE();
    premise.report(state);
    state.counters["bodies"] = city.physics->bodyCount();
}
void BM_PhysicsStep(benchmark::State& state) {
    physicsStep(state, true);
}
void BM_PhysicsStepTight(benchmark::State& state) {
    physicsStep(state, false);
}
BENCHMARK(BM_PhysicsStep)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// ---- bare Bullet ----

// Kinematic bodies in loose broadphase boxes, as our world keeps them: a box is moved only
// once the body leaves it (slack 1 m).
class LooseWorld : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool loose = true;
    struct Box {
        bool set = false;
        btVector3 lo, hi;
    };
    std::vector<Box> boxes;  // by the object's user index

    void updateAabbs() override {
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
            const int k = o->getUserIndex();
            if (!loose || !o->isKinematicObject() || k < 0 || k >= static_cast<int>(boxes.size())) {
                updateSingleAabb(o);
                continue;
            }
            btVector3 lo, hi;
            o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
            const btVector3 reach(gContactBreakingThreshold, gContactBreakingThreshold,
                                  gContactBreakingThreshold);
            lo -= reach;
            hi += reach;
            Box& b = boxes[static_cast<std::size_t>(k)];
            if (!b.set || b.lo.x() > lo.x() || b.lo.y() > lo.y() || b.lo.z() > lo.z() ||
                b.hi.x() < hi.x() || b.hi.y() < hi.y() || b.hi.z() < hi.z()) {
                b.lo = lo - btVector3(1, 1, 1);
                b.hi = hi + btVector3(1, 1, 1);
                b.set = true;
            }
            m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), b.lo, b.hi, m_dispatcher1);
        }
    }
};

struct BareCity {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    LooseWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleMesh triangles;
    std::unique_ptr<btBvhTriangleMeshShape> cityShape;
    std::unique_ptr<btRigidBody> cityObject;  // a body: Bullet's wheels stand on bodies only
    btBoxShape bodyBox{btVector3(1, 0.6f, 2.25f)};
    btBoxShape cabinBox{btVector3(0.9f, 0.4f, 1)};
    btBoxShape zoneBox{btVector3(3, 1.5f, 4.5f)};
    btBoxShape carBox{btVector3(0.9f, 0.25f, 2)};
    btCompoundShape carShape{false, 1};
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> car;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    // The car's body sits at its centre of mass, 0.1 m above the object's origin.
    const btVector3 com{0, 0.1f, 0};
    Throttle throttle;

    BareCity(int n, bool loose) {
        world.loose = loose;
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        tv::Mesh m = cityMesh();
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            auto v = [&](std::size_t k) {
                const Vec3& p = m.positions[m.indices[i + k]];
                return btVector3(p.x, p.y, p.z);
            };
            triangles.addTriangle(v(0), v(1), v(2));
        }
        cityShape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
        cityObject = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0, nullptr, cityShape.get()));
        world.addRigidBody(cityObject.get());
        world.boxes.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto shape = std::make_unique<btCompoundShape>(false, 3);
            shape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.8f, 0)),
                                 &bodyBox);
            shape->addChildShape(
                btTransform(btQuaternion::getIdentity(), btVector3(0, 1.8f, -0.3f)), &cabinBox);
            shape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.5f, 0)),
                                 &zoneBox);
            btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, shape.get());
            auto body = std::make_unique<btRigidBody>(ci);
            Vec3 p = replaySpot(i);
            body->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
            body->setActivationState(DISABLE_DEACTIVATION);
            body->setUserIndex(i);
            world.addRigidBody(body.get());
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
        carShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)),
                               &carBox);
        btVector3 inertia;
        carBox.calculateLocalInertia(1500, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(1500, nullptr, &carShape, inertia);
        ci.m_linearDamping = 0;
        ci.m_angularDamping = 0;
        car = std::make_unique<btRigidBody>(ci);
        const Vec3 s = carStart();
        car->setWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI),
                                           btVector3(s.x, s.y, s.z) + com));
        car->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(car.get());

        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = 23;  // per kg: about our spring on a quarter car
        tuning.m_suspensionDamping = 2.5f;
        tuning.m_suspensionCompression = 2.5f;
        tuning.m_frictionSlip = 1.2f;
        tuning.m_maxSuspensionForce = 1e5f;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, car.get(), raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        const btVector3 spots[4] = {
            {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}, {-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}};
        for (int i = 0; i < 4; ++i)
            vehicle->addWheel(spots[i] - com, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.35f,
                              tuning, i < 2);
        world.addAction(vehicle.get());
    }

    int ridersWanted() const { return std::min(static_cast<int>(bodies.size()), kRiders); }

    float carSpeed() const {
        const btVector3 fwd = car->getWorldTransform().getBasis().getColumn(2);
        return car->getLinearVelocity().dot(fwd);
    }

    void once() {
        const btTransform& ct = car->getWorldTransform();
        const btVector3 right = ct.getBasis().getColumn(0);
        const btVector3 origin = ct.getOrigin() - ct.getBasis() * com;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            btRigidBody& b = *bodies[i];
            btTransform t = b.getWorldTransform();
            if (static_cast<int>(i) < kRiders) {
                const float side = i == 0 ? kRideBeside : -kRideBeside;
                btVector3 o = origin + right * side;
                o.setY(0);
                t = btTransform(ct.getRotation(), o);
            } else {
                btVector3 o = t.getOrigin();
                o.setX(wrapX(o.x() + kSpeed * kDt));
                t.setOrigin(o);
            }
            b.setWorldTransform(t);
        }
        const float drive = throttle(carSpeed());
        for (int i = 0; i < 4; ++i) {
            vehicle->applyEngineForce(i >= 2 ? 600 / 0.35f * drive : 0, i);
            // Bullet's steering turns the other way round about the up axis.
            vehicle->setSteeringValue(i < 2 ? -kSteer * SIMD_RADS_PER_DEG : 0, i);
        }
        world.stepSimulation(kDt, 0, kDt);
    }

    void check(Premise& p) {
        int down = 0;
        for (int i = 0; i < 4; ++i) down += vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact;
        const btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
        int kin = 0;
        for (int i = 0; i < pairs.size(); ++i) {
            auto* a = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
            auto* b = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
            if ((a->isKinematicObject() && !b->isStaticOrKinematicObject()) ||
                (b->isKinematicObject() && !a->isStaticOrKinematicObject()))
                ++kin;
        }
        p.check(down, pairs.size(), kin, carSpeed());
    }
};

void bareStep(benchmark::State& state, bool loose) {
    BareCity city(static_cast<int>(state.range(0)), loose);
    for (int i = 0; i < kSettle; ++i) city.once();
    Premise premise;
    premise.wantKinematic = city.ridersWanted();
    TVBENCH_COUNT_FROM_HERE();
    for (auto _ : state) {
        city.once();
        city.check(premise);
    }
    TVBENCH_COUNT_NO_MORE();
    premise.report(state);
}
void BM_BareBulletStep(benchmark::State& state) {
    bareStep(state, true);
}
void BM_BareBulletStepTight(benchmark::State& state) {
    bareStep(state, false);
}
BENCHMARK(BM_BareBulletStep)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepTight)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBulletStepTight)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
