// One physics step of a city-sized scene: a driven four-wheel car plus N kinematic replays,
// each a compound body with a close-call trigger zone, moved every step. The bare-Bullet
// twin has the same bodies and no wheels, triggers or notices; ours should stay within
// about 1.5 times it and grow linearly with N.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/wheel_collider.h"

namespace {

using tv::Vec3;

constexpr float kDt = 0.02f;
constexpr int kLanes = 20;
constexpr float kLaneZ0 = -145, kLaneGap = 15;
constexpr float kCityX = 600;
constexpr float kSpeed = 10;  // m/s of the replays

// Flat ground 600 x 300 in 10 m cells plus box buildings beside the lanes.
tv::Mesh cityMesh() {
    tv::Mesh m;
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        auto base = static_cast<std::uint32_t>(m.positions.size());
        m.positions.insert(m.positions.end(), {a, b, c, d});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 30; ++j) {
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

Vec3 replaySpot(int i) {
    int lane = i % kLanes, slot = i / kLanes;
    return {-280 + slot * 40.0f, 0, kLaneZ0 + lane * kLaneGap};
}

float wrapX(float x) {
    return x > 290 ? x - kCityX : x;
}

// ---- ours ----

struct OurCity {
    tv::Platform platform;
    std::unique_ptr<tv::Scene> scene;
    tv::PhysicsWorld* physics = nullptr;
    std::vector<tv::Transform*> replays;
    tv::GameObject* car = nullptr;
    tv::WheelCollider* wheels[4] = {};
    int step = 0;

    explicit OurCity(int n) {
        scene = std::make_unique<tv::Scene>(platform);
        physics = tv::installPhysics(*scene);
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
        car->transform().setPosition({-250, 0.3f, 150});
        car->transform().setRotation(tv::quatFromEuler({0, 90, 0}));
        auto* rb = car->AddComponent<tv::Rigidbody>();
        rb->setMass(1500);
        rb->setDrag(0.1f);
        rb->setCenterOfMass({0, 0.1f, 0});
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

    void once() {
        for (auto* t : replays) {
            Vec3 p = t->position();
            t->setPosition({wrapX(p.x + kSpeed * kDt), p.y, p.z});
        }
        float steer = 10 * std::sin(step * 0.01f);
        for (int i = 0; i < 4; ++i) {
            wheels[i]->motorTorque = i >= 2 ? 300 : 0;
            wheels[i]->steerAngle = i < 2 ? steer : 0;
        }
        Vec3 cp = car->transform().position();
        if (cp.x > 250 || std::abs(cp.z - 150) > 100) {
            car->transform().setPositionAndRotation({-250, 0.3f, 150},
                                                    tv::quatFromEuler({0, 90, 0}));
            car->GetComponent<tv::Rigidbody>()->setVelocity(Vec3(0));
        }
        ++step;
        physics->fixedStep(*scene, kDt);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    OurCity city(static_cast<int>(state.range(0)));
    for (int i = 0; i < 50; ++i) city.once();  // settle, build the pairs
    for (auto _ : state) city.once();
    state.counters["bodies"] = city.physics->bodyCount();
}
BENCHMARK(BM_PhysicsStep)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// ---- bare Bullet ----

struct BareCity {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btTriangleMesh triangles;
    std::unique_ptr<btBvhTriangleMeshShape> cityShape;
    btCollisionObject cityObject;
    btBoxShape bodyBox{btVector3(1, 0.6f, 2.25f)};
    btBoxShape cabinBox{btVector3(0.9f, 0.4f, 1)};
    btBoxShape carBox{btVector3(0.9f, 0.25f, 2)};
    std::vector<std::unique_ptr<btCompoundShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> car;
    int step = 0;

    explicit BareCity(int n) {
        world.setGravity(btVector3(0, -9.81f, 0));
        tv::Mesh m = cityMesh();
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            auto v = [&](std::size_t k) {
                const Vec3& p = m.positions[m.indices[i + k]];
                return btVector3(p.x, p.y, p.z);
            };
            triangles.addTriangle(v(0), v(1), v(2));
        }
        cityShape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
        cityObject.setCollisionShape(cityShape.get());
        world.addCollisionObject(&cityObject);
        for (int i = 0; i < n; ++i) {
            auto shape = std::make_unique<btCompoundShape>(false, 2);
            shape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.8f, 0)),
                                 &bodyBox);
            shape->addChildShape(
                btTransform(btQuaternion::getIdentity(), btVector3(0, 1.8f, -0.3f)), &cabinBox);
            btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, shape.get());
            auto body = std::make_unique<btRigidBody>(ci);
            Vec3 p = replaySpot(i);
            body->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            body->setCollisionFlags(body->getCollisionFlags() |
                                    btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body.get());
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
        btVector3 inertia;
        carBox.calculateLocalInertia(1500, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(1500, nullptr, &carBox, inertia);
        car = std::make_unique<btRigidBody>(ci);
        car->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(-250, 0.3f, 150)));
        car->setFriction(0.1f);  // it slides along, touching the ground every step
        car->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(car.get());
    }

    void once() {
        for (auto& b : bodies) {
            btTransform t = b->getWorldTransform();
            btVector3 o = t.getOrigin();
            o.setX(wrapX(o.x() + kSpeed * kDt));
            t.setOrigin(o);
            b->setWorldTransform(t);
        }
        if (car->getWorldTransform().getOrigin().x() > 250) {
            car->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(-250, 0.3f, 150)));
            car->setLinearVelocity(btVector3(0, 0, 0));
        }
        car->applyCentralForce(btVector3(3000, 0, 0));
        ++step;
        world.stepSimulation(kDt, 0, kDt);
    }
};

void BM_BareBulletStep(benchmark::State& state) {
    BareCity city(static_cast<int>(state.range(0)));
    for (int i = 0; i < 50; ++i) city.once();
    for (auto _ : state) city.once();
}
BENCHMARK(BM_BareBulletStep)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
