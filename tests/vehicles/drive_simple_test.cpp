// The simple wheel drive: direct push, mile-per-hour coasting drag, foot brake or reverse.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "vehicles/RearWheelDrive.h"

using namespace tv;
using tvtest::DriveWorld;

namespace {

// Checks RearWheelDrive by calling Move directly on a buggy with known settings, then once through
// the rig's steering and throttle inputs. The fixture takes a spawn height: at 300 the body is
// clear of the ground, so horizontal speed changes come from Move alone, while at 0 it settles on
// its wheels for the brake cases. Each direct case sets the velocity first, because Move acts on
// the speed it finds. Pushes and coasting drag are read after one physics frame, the speed cap
// straight after the call.
constexpr int kBuggy = 4;
constexpr float kMph = 2.2369363f;

struct Simple {
    GameObject* go;
    Rigidbody* body;
    RearWheelDrive* rwd;
    WheelCollider& wheel(int i) const { return *rwd->wheels[std::size_t(i)]; }
    float horizontal() const {
        Vec3 v = body->velocity();
        return glm::length(Vec3(v.x, 0, v.z));
    }
};

// Started, then taken off its own step so a test calls Move itself; the defaults restored.
Simple simple(DriveWorld& w, float height) {
    GameObject* go = w.rig->spawn(kBuggy, Vec3(0, height, 0));
    Simple s{go, go->GetComponent<Rigidbody>(), go->GetComponent<RearWheelDrive>()};
    // A full second lets a grounded buggy come to rest on its wheels; in the air a brief run is
    // enough for start-up and keeps the fall short.
    w.rig->seconds(height > 0 ? 0.02f : 1.0f);
    s.rwd->setEnabled(false);
    s.rwd->m_SpeedType = SpeedType::MPH;
    s.rwd->m_Topspeed = 200;
    s.rwd->accelerationSpeed = 1;
    s.body->setDrag(0);
    return s;
}

TEST(SimpleWheelDrive, DefaultThrottlePushesOneMetrePerSecondSquaredUpTo200Mph) {
    DriveWorld w;
    Simple s = simple(w, 300);
    EXPECT_EQ(s.rwd->m_CurrentTorque, 0);
    s.body->setVelocity(Vec3(0, 0, 10));
    s.rwd->Move(0, 1, 1);
    EXPECT_EQ(s.wheel(2).motorTorque, 0);
    EXPECT_EQ(s.wheel(3).motorTorque, 0);
    w.rig->frames(1);
    EXPECT_NEAR(s.horizontal(), 10 + DriveRig::kDt, 1e-3f);

    // 201 mph is about 89.85 m/s and the cap about 89.41 m/s. No frame runs between Move and the
    // checks, so the cut has to happen inside the call.
    s.body->setVelocity(Vec3(0, 0, 201 / kMph));
    s.rwd->Move(0, 1, 1);
    EXPECT_NEAR(glm::length(s.body->velocity()), 200 / kMph, 1e-4f);
    EXPECT_NEAR(s.rwd->CurrentSpeed(), 200, 1e-3f);
}

TEST(SimpleWheelDrive, CoastingDragByUnit) {
    // Each unit gets one speed that drags and one that does not. 60 mph is 26.82 m/s and loses 12
    // m/s²; 80 km/h is 22.22 m/s and loses a fifth of that per second, 4.44 m/s².
    struct Case {
        SpeedType unit;
        float speed;  // in the unit
        float factor;
        float decel;  // m/s^2
    } cases[] = {{SpeedType::MPH, 60, kMph, 12},
                 {SpeedType::MPH, 49, kMph, 0},
                 {SpeedType::KPH, 80, 3.6f, 80 / 3.6f / 5},
                 {SpeedType::KPH, 59, 3.6f, 0}};
    for (const Case& k : cases) {
        DriveWorld w;
        Simple s = simple(w, 300);
        s.rwd->m_SpeedType = k.unit;
        const float v = k.speed / k.factor;
        s.body->setVelocity(Vec3(0, 0, v));
        s.rwd->Move(0, 0, 0);
        w.rig->frames(1);
        EXPECT_NEAR(s.horizontal(), v - k.decel * DriveRig::kDt, 2e-3f) << k.speed;
    }
}

TEST(SimpleWheelDrive, FootBrakeBrakesWhenRollingStraightElseReverses) {
    // The second row is straight but slow, the third fast but 60 degrees off the heading, so
    // either condition alone is enough to turn the brake pedal into reverse.
    struct Case {
        const char* what;
        float mph;
        float angle;  // of the motion against the heading, degrees
        bool brakes;
    } cases[] = {{"20 mph straight", 20, 0, true},
                 {"3 mph", 3, 0, false},
                 {"20 mph sliding sideways", 20, 60, false}};
    for (const Case& k : cases) {
        DriveWorld w;
        Simple s = simple(w, 0);
        s.rwd->m_BrakeTorque = 800;
        s.rwd->m_ReverseTorque = 300;
        // Only the motion is rotated about the vertical axis; the body keeps its heading, which is
        // what makes it a slide.
        const Vec3 dir = quatFromEuler(Vec3(0, k.angle, 0)) * s.go->transform().forward();
        s.body->setVelocity(dir * (k.mph / kMph));
        s.rwd->Move(0, -1, -1);
        for (int i = 0; i < 4; ++i) {
            if (k.brakes) {
                EXPECT_FLOAT_EQ(s.wheel(i).brakeTorque, 800) << k.what << " wheel " << i;
            } else {
                EXPECT_EQ(s.wheel(i).brakeTorque, 0) << k.what << " wheel " << i;
                EXPECT_FLOAT_EQ(s.wheel(i).motorTorque, -300) << k.what << " wheel " << i;
            }
        }
    }
}

TEST(SimpleWheelDrive, SteersFrontWheelsFromTheAxisPosesItsModelsAndDrives) {
    DriveWorld w;
    GameObject* go = w.rig->spawn(kBuggy);
    auto* rwd = go->GetComponent<RearWheelDrive>();
    ASSERT_TRUE(rwd->wheelShape);
    w.rig->steer(1);
    w.rig->throttle(true);
    w.rig->seconds(1);
    ASSERT_EQ(rwd->wheels.size(), 4u);
    for (auto& wr : rwd->wheels) {
        WheelCollider& wc = *wr;
        const bool front = wc.transform().localPosition().z > 0;
        EXPECT_FLOAT_EQ(wc.steerAngle, front ? rwd->maxAngle : 0.0f);
        Vec3 p;
        Quat q;
        wc.GetWorldPose(p, q);
        EXPECT_LT(glm::length(wc.transform().GetChild(0)->position() - p), 1e-4f);
    }
    w.rig->steer(0);
    w.rig->seconds(3);
    EXPECT_GT(glm::length(go->GetComponent<Rigidbody>()->velocity()) * 3.6f, 20);

    // Without a wheel shape nothing is created.
    GameObject* bare = w.rig->spawn(kBuggy, Vec3(20, 0, 0));
    auto* bareDrive = bare->GetComponent<RearWheelDrive>();
    // Cleared after the spawn but before the first frame, so that start-up already finds no shape.
    bareDrive->wheelShape = nullptr;
    const int before = bareDrive->gameObject().transform().GetChild(3)->GetChild(0)->childCount();
    w.rig->frames(1);
    EXPECT_EQ(bareDrive->wheels[0]->transform().childCount(), before);
}

}  // namespace
