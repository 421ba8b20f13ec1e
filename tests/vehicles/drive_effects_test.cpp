// Suspension tuning, engine sound, self-righting and the wheel effects' set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "drive_fixture.h"
#include "gameplay/run_state.h"
#include "platform/render.h"
#include "vehicles/CarAudio.h"
#include "vehicles/EasySuspension.h"
#include "vehicles/WheelEffects.h"

using namespace tv;
using tvtest::Car;
using tvtest::DriveWorld;

namespace {

// The tests change a component's inputs on a spawned car, step a few frames and compare the result
// with the formula or state expected from it. The first two recompute the tuning values
// independently from the component's own parameters. The righting and wall tests watch only how
// the body moves, and the last one runs the wheel effects with no car around them.
TEST(EasySuspension, SpringFollowsSprungMassAndTargetZeroKeepsTheTravel) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    // The springs are sized from the load on the wheels, so the car has to stand on the ground
    // first.
    w.rig->seconds(0.5f);
    auto* susp = c.go->GetComponent<EasySuspension>();
    WheelCollider& front = c.wheel(0);
    WheelCollider& rear = c.wheel(2);
    // The front target of 0 and the rear one of 0.5 exercise both cases: the travel is divided by
    // the target, so zero has to be skipped.
    front.suspensionSpring.targetPosition = 0;
    front.suspensionDistance = 0.123f;
    rear.suspensionSpring.targetPosition = 0.5f;
    w.rig->frames(1);

    const float f = susp->naturalFrequency;
    for (WheelCollider* wc : {&front, &rear}) {
        const float m = wc->sprungMass();
        ASSERT_GT(m, 0);
        const float k = wc->suspensionSpring.spring;
        // For a wheel carrying 300 kg and a frequency of 10, the spring is 300 * 100 = 30000. A
        // damping ratio of 0.8 then gives a damper of 2 * 0.8 * sqrt(30000 * 300) = 4800.
        EXPECT_NEAR(k, m * f * f, 1e-3f * k);
        EXPECT_NEAR(wc->suspensionSpring.damper, 2 * susp->dampingRatio * std::sqrt(k * m),
                    1e-3f * k);
        // The wheel's position is taken into the car's space because the centre of mass is given
        // there.
        const Vec3 local = c.go->transform().InverseTransformPoint(wc->transform().position());
        EXPECT_NEAR(wc->forceAppPointDistance,
                    c.body->centerOfMass().y - local.y + wc->radius - susp->forceShift, 1e-4f);
    }
    EXPECT_FLOAT_EQ(front.suspensionDistance, 0.123f) << "target 0 leaves the travel alone";
    // The travel at which the spring carries its load at the target: with the numbers above, 300 *
    // 9.81 / (0.5 * 30000) is about 0.196 m.
    EXPECT_NEAR(rear.suspensionDistance,
                rear.sprungMass() * 9.81f / (0.5f * rear.suspensionSpring.spring), 1e-4f);
}

TEST(CarAudio, EngineFollowsSpeedAndStopsWhenPausedOrFar) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    GameObject* cam = w.scene().CreateGameObject("Camera");
    cam->setTag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform().setPosition(Vec3(0, 3, -8));
    w.rig->frames(1);
    auto* audio = c.go->GetComponent<CarAudio>();
    ASSERT_TRUE(audio->m_StartedSound);
    AudioSource* src = audio->m_HighAccel.get();
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_TRUE(src->loop);
    EXPECT_EQ(src->clip, audio->highAccelClip);
    EXPECT_EQ(src->maxDistance, audio->maxRolloffDistance);

    w.rig->throttle(true);
    w.rig->seconds(2);
    // The new pitch is blended with the previous one, so a known starting value makes the result
    // computable.
    src->pitch = 1;
    w.rig->frames(1);
    const float kmh = c.cc->CurrentSpeed();
    // With a pitchSpeed of 0.25 and a target of 1.4, the blend is 0.35 + 0.75 = 1.1. The cap
    // applies to the blended value.
    const float p = std::min(audio->lowPitchMax,
                             audio->pitchSpeed * (audio->lowPitchMin + kmh / audio->flatoutSpeed) +
                                 1 * (1 - audio->pitchSpeed));
    EXPECT_NEAR(src->pitch, p * audio->pitchMultiplier * audio->highPitchMultiplier, 2e-3f);
    EXPECT_EQ(src->volume, audio->carVolume);

    // The four-channel style leaves the source as it was started.
    audio->engineSoundStyle = 1;
    src->pitch = 1;
    src->volume = 0.3f;
    w.rig->frames(5);
    EXPECT_EQ(src->pitch, 1);
    EXPECT_EQ(src->volume, 0.3f);

    // Pausing removes the sources and resuming creates new ones, so src must not be used from here
    // on.
    RunState::of(w.rig->scene()).paused = true;
    w.rig->frames(1);
    EXPECT_FALSE(audio->m_StartedSound);
    EXPECT_TRUE(c.go->GetComponents<AudioSource>().empty());
    RunState::of(w.rig->scene()).paused = false;
    w.rig->frames(1);
    EXPECT_TRUE(audio->m_StartedSound);

    // Placed relative to the car, which has driven away from the origin by now.
    cam->transform().setPosition(c.go->transform().position() + Vec3(0, 0, 600));
    w.rig->frames(1);
    EXPECT_FALSE(audio->m_StartedSound);
}

// The two checks bracket the wait: at 2.5 s the car must still lie there, by 5 s it must be
// upright and facing as before.
TEST(CarSelfRighting, VehicleOnItsRoofIsTurnedBackAfterTheWait) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon, Vec3(0, 1.5f, 0), 40);
    c.go->transform().setRotation(quatFromEuler(Vec3(0, 40, 180)));
    w.rig->seconds(2.5f);
    EXPECT_LT(c.go->transform().up().y, 0) << "still on its roof";
    w.rig->seconds(2.5f);
    EXPECT_GT(c.go->transform().up().y, 0.9f);
    const Vec3 fwd = c.go->transform().forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * kRad2Deg, 40, 5) << "keeps its heading";
}

// A hard hit leaves a small car on its tail with its nose up a building's face, Up held. A
// wall carries no wheel, so the car falls back onto its wheels instead of driving up the wall,
// and backs away from it.
TEST(WallContact, CarThrownNoseUpAWallFallsBackOntoItsWheelsAndBacksAway) {
    DriveWorld w;
    GameObject* wall = w.scene().CreateGameObject("Wall");
    wall->transform().setPosition(Vec3(0, 4, 3));
    wall->AddComponent<BoxCollider>()->setSize(Vec3(20, 8, 1));  // face at z = 2.5
    Car c = Car::spawn(w, 0, Vec3(0, 1.3f, 1.75f));
    c.go->transform().setRotation(quatFromEuler(Vec3(-50, 0, 0)));
    w.rig->throttle(true);
    w.rig->frames(1);
    // Applied after one frame, so the throttle is already on. Negative x adds to the nose-up pitch
    // at about 57 degrees a second.
    c.body->setAngularVelocity(Vec3(-1, 0, 0));  // still pitching up from the hit
    float most = 0;
    for (int f = 0; f < 200; ++f) {
        w.rig->frames(1);
        // Tilt from vertical, keeping the largest seen. The clamp matters because rounding can
        // push up.y slightly over 1, where acos gives no number.
        most = std::max(most, std::acos(std::clamp(c.go->transform().up().y, -1.0f, 1.0f)));
    }
    EXPECT_LT(most * kRad2Deg, 80) << "climbed the wall";
    // An up.y of 0.97 allows a lean of about 14 degrees.
    EXPECT_GT(c.go->transform().up().y, 0.97f) << "not back on its wheels after 4 s";
    w.rig->throttle(false);
    const Vec3 at = c.go->transform().position();
    w.rig->reverse(true);
    w.rig->seconds(1.5f);
    EXPECT_GT(glm::length(c.go->transform().position() - at), 1.0f) << "stuck at the wall";
    EXPECT_GT(c.go->transform().up().y, 0.97f);
}

// A wheel without a car or particle children must report what it lacks and carry on.
TEST(WheelEffects, MissingParticleSystemsAreReportedAndADetachedParentMade) {
    DriveWorld w;
    LogCapture log;
    GameObject* g = w.scene().CreateGameObject("Loose wheel");
    g->AddComponent<WheelCollider>();
    auto* fx = g->AddComponent<WheelEffects>();
    // The set-up runs within this first frame and writes both messages.
    w.rig->frames(1);
    EXPECT_TRUE(log.contains(" no particle system found on car to generate smoke particles"));
    EXPECT_TRUE(log.contains(" no particle system found on car to generate dirt particles"));
    EXPECT_EQ(fx->m_WheelCollider.get(), g->GetComponent<WheelCollider>());
    GameObject* parent = WheelEffects::skidTrailsDetachedParent(w.scene());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->name(), "Skid Trails - Detached");
    // Without a template or particles the effects do nothing harmful.
    fx->EmitTyreSmoke();
    fx->EmitTyreDirt();
    fx->StopTyreDirt();
    fx->EndSkidTrail();
    w.rig->frames(2);
    EXPECT_FALSE(fx->skidding);
}

}  // namespace
