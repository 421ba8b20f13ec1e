// Replayed vehicles turn their wheels: every vehicle model carries a wheel-spin animation that
// the recorder plays at the band of the recorded speed.
#include <gtest/gtest.h>

#include <cmath>

#include "content/level.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/wheel_collider.h"
#include "shell/GameMonitor.h"
#include "test_support.h"
#include "vehicles/TrackerShadow.h"

using namespace tv;

namespace {

// The turn from one rotation to the next, in radians, and how much of it is about local x.
struct Turn {
    float angle = 0;
    float aboutX = 0;  // |component of the turn's axis along x|
};
Turn turnBetween(const Quat& before, const Quat& after) {
    Quat d = glm::inverse(before) * after;
    if (d.w < 0) d = -d;
    Turn t;
    t.angle = 2 * std::acos(std::min(d.w, 1.0f));
    const float s = std::sqrt(std::max(0.0f, 1 - d.w * d.w));
    t.aboutX = s > 1e-6f ? std::abs(d.x) / s : 1;
    return t;
}

TEST(LevelReplay, EveryVehicleModelHasAWheelSpinForEachWheel) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    for (int i = 0; i < static_cast<int>(L.templates.size()); ++i) {
        SCOPED_TRACE(vehicleDescriptions()[std::size_t(i)].name);
        GameObject* car =
            w.scene->Instantiate(*L.templates[std::size_t(i)], Vec3(0, -500, 0), Quat(1, 0, 0, 0));
        w.frames(1);  // the simple drive makes its models when it starts
        auto* ts = car->GetComponent<TrackerShadow>();
        ASSERT_NE(ts, nullptr);
        const auto wheels = car->GetComponentsInChildren<WheelCollider>();
        EXPECT_EQ(ts->wheelsAnim.size(), wheels.size());
        for (auto& a : ts->wheelsAnim) {
            ASSERT_TRUE(a);
            EXPECT_GT(a->spinRate, 0.0f);
            EXPECT_FALSE(a->enabled()) << "the wheels spin only in replays";
            EXPECT_NE(a->transform().parent()->gameObject().GetComponent<WheelCollider>(), nullptr)
                << "the animated model sits on a wheel";
        }
        w.scene->Destroy(car);
    }
}

TEST(LevelReplay, ReplayedWheelsTurnAtTheBandOfTheRecordedSpeed) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    GameMonitor& gm = *L.shell.gameMonitor;
    w.run(2.2f);
    gm.startGame();
    w.frames(3);
    VehsMonitor& vm = *L.run;
    GameObject* car = vm.currentActveh.get();
    ASSERT_NE(car, nullptr);
    auto* body = car->GetComponent<Rigidbody>();
    auto* ts = car->GetComponent<TrackerShadow>();
    ASSERT_FALSE(ts->wheelsAnim.empty());

    // The trip: standing, then 15 km/h, then 45 km/h, pushed along the car's heading.
    const float phases[][2] = {{0, 0.6f}, {15, 1.0f}, {45, 1.0f}};
    for (const auto& p : phases)
        for (int f = 0; f < static_cast<int>(p[1] * 60); ++f) {
            Vec3 v = car->transform().forward() * (p[0] / 3.6f);
            v.y = body->velocity().y;
            body->setVelocity(v);
            w.frames(1);
        }
    ASSERT_FALSE(vm.lose);
    body->setVelocity(Vec3(0));
    body->setPosition(L.spawn->finishLight->transform().position() + Vec3(0, 1, 0));
    w.frames(4);
    ASSERT_TRUE(ts->noControl) << "the trip reached the finish";
    for (auto& a : ts->wheelsAnim) EXPECT_FALSE(a->enabled()) << "nothing spins while driven";

    // The next trip replays this one: each frame every wheel model turns by the band's rate.
    Animator& probe = *ts->wheelsAnim.front();
    int frames[3] = {0, 0, 0};
    for (int f = 0; f < 60 * 6 && !vm.lose; ++f) {
        std::vector<Quat> before;
        for (auto& a : ts->wheelsAnim) before.push_back(a->transform().localRotation());
        const bool was = probe.enabled();
        const float speed = probe.speed;
        w.frames(1);
        if (!was || !probe.enabled() || probe.speed != speed) continue;
        ASSERT_TRUE(speed == 0 || speed == 1 || speed == 2) << speed;
        ++frames[static_cast<int>(speed)];
        for (std::size_t k = 0; k < ts->wheelsAnim.size(); ++k) {
            Animator& a = *ts->wheelsAnim[k];
            EXPECT_EQ(a.speed, speed);
            const Turn t = turnBetween(before[k], a.transform().localRotation());
            ASSERT_NEAR(t.angle, a.spinRate * speed / 60.0f, 2e-3f) << "wheel " << k;
            if (speed > 0) {
                EXPECT_NEAR(t.aboutX, 1.0f, 1e-3f) << "wheel " << k << " turns about its axle";
            }
        }
    }
    ASSERT_FALSE(vm.lose);
    EXPECT_GT(frames[0], 5) << "standing start replayed";
    EXPECT_GT(frames[1], 30) << "normal spin replayed";
    EXPECT_GT(frames[2], 30) << "double spin replayed";
    EXPECT_FALSE(ts->playRecord) << "the replay is over";
    for (auto& a : ts->wheelsAnim) EXPECT_FALSE(a->enabled()) << "held at the last sample";
}

}  // namespace
