#pragma once
// A small stand-in scene for the window and for screenshots until the real level draws: a
// city of boxes, car-like groups of boxes, lights, effects, and a menu or driving UI.
#include "platform/scene.h"

namespace tv::demo {

enum class Variant { Menu, Run, Night, TopDown };

struct DemoOptions {
    Variant variant = Variant::Run;
    int cars = 8;      // cruising cars besides the player's
    bool city = true;  // buildings and roads
    bool ui = true;
};

// Builds everything; returns the player's car.
GameObject* build(Scene& scene, const DemoOptions& opts);
// One car-like group of boxes (body, cabin, wheels, lights) under parent.
GameObject* addCar(Scene& scene, Transform* parent, const Vec3& pos, float yawDeg,
                   const Color& body);

// "menu", "run", "night", "topdown" in the desktop's scene registry.
void registerDemoScenes();

}  // namespace tv::demo
