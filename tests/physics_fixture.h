#pragma once
// Physics helpers for tests: a world with physics installed, a flat ground, boxes.
#include <string>

#include "platform/physics.h"
#include "test_support.h"

namespace tvtest {

// A static box whose top face lies at y = `top`, `size` wide in x and z.
inline tv::GameObject* addGround(tv::Scene& scene, float size = 400, float top = 0,
                                 const std::string& name = "Ground") {
    tv::GameObject* g = scene.CreateGameObject(name);
    g->transform().setPosition({0, top - 0.5f, 0});
    g->AddComponent<tv::BoxCollider>()->setSize({size, 1, size});
    return g;
}

// A box collider on a new object; with mass > 0 it gets a Rigidbody too.
inline tv::GameObject* addBox(tv::Scene& scene, const tv::Vec3& pos, const tv::Vec3& size,
                              float mass = 0, bool kinematic = false,
                              const std::string& name = "Box") {
    tv::Scene::BuildScope build(scene);
    tv::GameObject* g = scene.CreateGameObject(name);
    g->transform().setPosition(pos);
    g->AddComponent<tv::BoxCollider>()->setSize(size);
    if (mass > 0) {
        auto* rb = g->AddComponent<tv::Rigidbody>();
        rb->setMass(mass);
        rb->setIsKinematic(kinematic);
    }
    return g;
}

// World with physics; step() runs exactly one fixed step per call.
struct PhysicsScene : World {
    tv::PhysicsWorld* physics;
    explicit PhysicsScene(std::uint32_t clock = 1000) : World(clock) {
        physics = tv::installPhysics(*scene);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) scene->step(0.02f);
    }
    void seconds(float s) { step(static_cast<int>(s / 0.02f + 0.5f)); }
};

}  // namespace tvtest
