// The drive model on real physics: inputs, reverse, speed cap, coasting drag, steer helper.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drive_fixture.h"

using namespace tv;
using tvtest::Car;
using tvtest::DriveWorld;

namespace {

// High above the ground the wheels touch nothing, so the only horizontal forces are the
// drive model's own accelerations.
Car airborne(DriveWorld& w, SpeedType unit, float top) {
    Car c = Car::spawn(w, tvtest::kSaloon, Vec3(0, 300, 0), 0);
    w.rig->frames(1);  // Start: friction, centre of mass, drag
    c.uc->setEnabled(false);
    c.cc->m_SpeedType = unit;
    c.cc->m_Topspeed = top;
    c.body->setDrag(0);
    c.cc->mover = 0;
    return c;
}

TEST(DriveModel, ReverseFromRestDrivesEveryWheelBackwards) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    w.rig->seconds(1);
    c.uc->setEnabled(false);
    for (int i = 0; i < c.cc->WheelNum; ++i) c.wheel(i).brakeTorque = 500;
    c.cc->Move(0, -1, -1, 0);
    EXPECT_EQ(c.cc->AccelInput(), 0);
    EXPECT_EQ(c.cc->BrakeInput(), 1);
    for (int i = 0; i < c.cc->WheelNum; ++i) {
        EXPECT_FLOAT_EQ(c.wheel(i).motorTorque, -c.cc->m_ReverseTorque) << "wheel " << i;
        EXPECT_EQ(c.wheel(i).brakeTorque, 0) << "wheel " << i;
    }

    // Through the reverse button the car actually backs away.
    c.uc->setEnabled(true);
    w.rig->reverse(true);
    w.rig->seconds(2);
    EXPECT_LT(c.forward(), -1.0f);
    EXPECT_LT(c.go->transform().position().z, -0.5f);
}

TEST(DriveModel, KphCoastingDragOnlyAbove20WhileRollingForwards) {
    struct Case {
        float kmh;
        float dir;  // +1 forwards, -1 backwards
        bool drag;
    } cases[] = {
        {80, 1, true}, {20.5f, 1, true}, {19.9f, 1, false}, {10, 1, false}, {80, -1, false}};
    for (const Case& k : cases) {
        DriveWorld w;
        Car c = airborne(w, SpeedType::KPH, 200);
        const float s = k.kmh / 3.6f;
        c.body->setVelocity(Vec3(0, 0, s * k.dir));
        c.cc->Move(0, 0, 0, 0);
        w.rig->frames(1);
        const float expected = k.drag ? s - s / 4 * DriveRig::kDt : s;
        EXPECT_NEAR(glm::length(c.horizontal()), expected, 2e-3f)
            << k.kmh << " km/h, direction " << k.dir;
    }
}

TEST(DriveModel, SpeedCapCutsToExactlyTheTopSpeedKeepingDirection) {
    struct Case {
        SpeedType unit;
        float top;
        float factor;  // m/s to the unit
    } cases[] = {{SpeedType::KPH, 110, 3.6f}, {SpeedType::MPH, 60, 2.2369363f}};
    for (const Case& k : cases) {
        DriveWorld w;
        Car c = airborne(w, k.unit, k.top);
        const Vec3 dir = glm::normalize(Vec3(3, 0, 4));
        c.body->setVelocity(dir * (k.top / k.factor * 1.4f));
        c.cc->Move(0, 1, 1, 0);  // full throttle, which must add nothing this step
        EXPECT_NEAR(glm::length(c.body->velocity()), k.top / k.factor, 1e-4f);
        EXPECT_GT(glm::dot(glm::normalize(c.body->velocity()), dir), 0.99999f);
        w.rig->frames(1);
        EXPECT_NEAR(glm::length(c.horizontal()), k.top / k.factor, 1e-3f) << "no throttle push";
    }
}

TEST(DriveModel, ThrottleAccelerationAndMphCoastingWithZeroDivisor) {
    DriveWorld w;
    Car c = airborne(w, SpeedType::KPH, 200);
    c.body->setVelocity(Vec3(0, 0, 5));
    c.cc->Move(0, 1, 1, 0);
    w.rig->frames(1);
    EXPECT_NEAR(c.horizontal().z, 5 + c.cc->accelerationSpeed * DriveRig::kDt, 2e-3f);

    // A mile-per-hour template that forgot accelerationSpeed must not get an infinite drag.
    c.cc->m_SpeedType = SpeedType::MPH;
    c.cc->accelerationSpeed = 0;
    c.body->setVelocity(Vec3(0, 0, 30));
    LogCapture log;
    c.cc->Move(0, 0, 0, 0);
    w.rig->frames(1);
    EXPECT_TRUE(std::isfinite(c.body->velocity().z));
    EXPECT_NEAR(c.horizontal().z, 30, 1e-3f);
    EXPECT_TRUE(log.contains("accelerationSpeed must be positive"));
}

TEST(DriveModel, FullLockBlendsTo24Point2Degrees) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    w.rig->frames(1);
    c.uc->setEnabled(false);
    c.cc->m_MaximumSteerAngle = 30;
    c.cc->setSteerSpeed(0.2f);
    c.cc->Move(1, 0, 0, 0);
    EXPECT_NEAR(c.wheel(0).steerAngle, 24.2f, 1e-4f);
    EXPECT_NEAR(c.wheel(1).steerAngle, 24.2f, 1e-4f);
    EXPECT_EQ(c.wheel(2).steerAngle, 0);
    c.cc->Move(-3, 0, 0, 0);  // clamped to full left
    EXPECT_NEAR(c.wheel(0).steerAngle, -24.2f, 1e-4f);

    c.cc->setSteerSpeed(5);
    EXPECT_EQ(c.cc->SteerSpeed(), 1);
    c.cc->setSteerSpeed(0);
    EXPECT_EQ(c.cc->SteerSpeed(), 0.001f);
}

TEST(DriveModel, SteerHelperTurnsVelocityOnlyForSmallYawChangesOnTheGround) {
    struct Case {
        float yawChange;
        float helper;
        bool air;
        float expectTurn;  // degrees
    } cases[] = {{5, 1, false, 5},      {5, 0.5f, false, 2.5f}, {9.95f, 1, false, 9.95f},
                 {10.05f, 1, false, 0}, {5, 0, false, 0},       {5, 1, true, 0}};
    for (const Case& k : cases) {
        DriveWorld w;
        Car c = Car::spawn(w, tvtest::kSaloon, Vec3(0, k.air ? 300.0f : 0.0f, 0), 30);
        w.rig->seconds(k.air ? 0.1f : 1.5f);
        c.uc->setEnabled(false);
        const float yaw = c.go->transform().eulerAngles().y;
        const Vec3 v0 = c.go->transform().forward() * 6.0f;
        c.body->setVelocity(v0);
        c.cc->m_SteerHelper = k.helper;
        c.cc->m_OldRotation = yaw - k.yawChange;
        c.cc->Move(0, 0, 0, 0);
        const Vec3 v1 = c.body->velocity();
        EXPECT_NEAR(signedAngle(v0, v1, Vec3(0, 1, 0)), k.expectTurn, 1e-2f)
            << "yaw change " << k.yawChange << " helper " << k.helper << " air " << k.air;
        // In the air nothing is touched, the remembered yaw included.
        EXPECT_NEAR(c.cc->m_OldRotation, k.air ? yaw - k.yawChange : yaw, 1e-4f);
    }
}

// `tarvock --handling` checks every template; here the extremes: the smallest car, the
// simple drive, the fastest car, the last car, and the heavy ones with the tightest limits.
TEST(DriveModel, TripLimitsAreBeatenSmallOnesNimbleHeavyOnesSlowAndWide) {
    DriveWorld w;
    std::vector<HandlingRow> rows;
    for (int i : {0, 4, 18, 34, 35, 37, 39, 41}) rows.push_back(measureHandling(w.platform, i));
    float car[3] = {}, heavy[3] = {};  // 0-50 s, turning circle, top speed: sums
    int cars = 0, heavies = 0;
    for (const HandlingRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_GT(r.zeroTo50, 0);
        EXPECT_GT(r.stop50, 0);
        EXPECT_GT(r.turnCircle, 0);
        EXPECT_GT(r.need300, 0);
        EXPECT_GE(r.margin, 1.5f);
        float* sum = r.heavy ? heavy : car;
        sum[0] += r.zeroTo50;
        sum[1] += r.turnCircle;
        sum[2] += r.topSpeed;
        ++(r.heavy ? heavies : cars);
    }
    ASSERT_GT(heavies, 0);
    EXPECT_LT(car[0] / cars * 1.5f, heavy[0] / heavies) << "cars pick up much quicker";
    EXPECT_LT(car[1] / cars * 1.3f, heavy[1] / heavies) << "heavy vehicles turn wider";
    EXPECT_GT(car[2] / cars, heavy[2] / heavies);
    // The smallest car against the bus, one to one.
    EXPECT_LT(rows[0].turnCircle * 2, rows[6].turnCircle);
    EXPECT_LT(rows[0].zeroTo50 * 2, rows[6].zeroTo50);
}

}  // namespace
