/*
 * Builds the on-screen driving buttons, the keyboard driver and the object that holds the list of
 * buttons, all under one screen. Steering and pedals each form a pair on one axis, with values -1
 * and 1. The buttons and the keyboard driver get the same run controller, and the returned struct
 * only points at components that live on the scene's objects.
 */
#include "vehicles/DrivingControls.h"

#include "gameplay/run_state.h"
#include "platform/ui.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/KeyboardDriver.h"
#include "vehicles/TouchPedals.h"

namespace tv {

namespace {

// acc and rev mark the throttle and reverse pedals and also tint the icon green or red; steering
// buttons pass false for both and get a white one.
AxisTouchButton* pedal(Scene& scene, Transform* parent, const char* name, const char* axis,
                       float value, Vec2 pos, const char* icon, RunEvents* run, bool acc,
                       bool rev) {
    const Vec2 size(150, 150);
    GameObject* g = scene.CreateGameObject(name, parent);
    g->transform().setLocalPosition(Vec3(pos, 0));
    auto* bg = g->AddComponent<Image>();
    bg->sprite = "rounded";
    bg->color = Color(0.1f, 0.12f, 0.16f, 0.45f);
    bg->size = size;
    auto* b = g->AddComponent<AxisTouchButton>();
    b->size = size;
    b->axisName = axis;
    b->axisValue = value;
    b->vehsMonitor = run;
    b->acc = acc;
    b->rev = rev;
    GameObject* mark = scene.CreateGameObject("Icon", &g->transform());
    auto* img = mark->AddComponent<Image>();
    img->sprite = icon;
    img->size = size * 0.5f;
    // The icon lies over the button, so it must not catch the touches meant for it.
    img->raycastTarget = false;
    img->color = acc ? Color(0.45f, 0.95f, 0.55f, 0.9f)
                     : (rev ? Color(1, 0.45f, 0.4f, 0.9f) : Color(1, 1, 1, 0.85f));
    return b;
}

}  // namespace

DrivingControls buildDrivingControls(Scene& scene, Transform* screen, RunEvents* run) {
    // Every field is set before any button wakes and registers its axis.
    Scene::BuildScope scope(scene);
    DrivingControls c;
    // Centres within a pair are 170 apart and buttons are 150 wide, which leaves a gap of 20.
    c.left = pedal(scene, screen, "steerLeft", "Horizontal", -1, Vec2(-540, -250), "arrowLeft", run,
                   false, false);
    c.right = pedal(scene, screen, "steerRight", "Horizontal", 1, Vec2(-370, -250), "arrowRight",
                    run, false, false);
    c.reverse = pedal(scene, screen, "reversePedal", "Vertical", -1, Vec2(370, -250), "arrowDown",
                      run, false, true);
    c.accelerate = pedal(scene, screen, "accelPedal", "Vertical", 1, Vec2(540, -250), "arrowUp",
                         run, true, false);
    GameObject* k = scene.CreateGameObject("keyboardDriver", screen);
    c.keys = k->AddComponent<KeyboardDriver>();
    c.keys->vehsMonitor = run;
    c.pedals = scene.CreateGameObject("touchPedals", screen)->AddComponent<TouchPedals>();
    for (AxisTouchButton* b : {c.left, c.right, c.reverse, c.accelerate})
        c.pedals->pedals.emplace_back(b);
    return c;
}

}  // namespace tv
