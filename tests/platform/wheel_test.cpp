/*
 * Tests the wheel in two layers. The first tests call the wheelmath functions with plain numbers:
 * friction curve, slip, friction circle and the share of the load on each wheel. The others build
 * a four-wheel car in a physics scene, set torque, brake and steering on its wheels, step the
 * simulation and read back poses, speeds and ground hits. Inputs stay on the wheels until drive()
 * is called again, so a test sets them once and then lets time pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "physics_fixture.h"
#include "platform/wheel_collider.h"

using namespace tv;
using tvtest::addGround;
using tvtest::PhysicsScene;

// ---- tyre maths, no world ----

TEST(WheelMath, FrictionCurveRisesPeaksAndFlattens) {
    // In order: slip and value at the peak, slip and value where the curve levels out, and a
    // stiffness that multiplies the result. The peak is therefore 1.0 x 2 = 2 at slip 0.4, and the
    // level part 0.5 x 2 = 1 from slip 0.8 on.
    WheelFrictionCurve c{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
    struct Case {
        float slip, expect;
    };
    // The sign of the slip does not matter, so -0.4 gives the peak as well. 0.6 is halfway down
    // the fall-off and gives the mean of 2 and 1.
    for (Case k : {Case{0, 0}, Case{0.4f, 2.0f}, Case{-0.4f, 2.0f}, Case{0.8f, 1.0f},
                   Case{5.0f, 1.0f}, Case{0.6f, 1.5f}}) {
        EXPECT_NEAR(wheelmath::evaluate(c, k.slip), k.expect, 1e-5f) << "slip " << k.slip;
    }
    // Rising below the extremum, zero slope at both ends of the fall-off.
    EXPECT_GT(wheelmath::evaluate(c, 0.2f), wheelmath::evaluate(c, 0.1f));
    // Small enough to tell a flat end from a sloping one. A straight fall from 2 to 1 over 0.4 of
    // slip would already be off by 0.0025 at this distance, 25 times the tolerance.
    const float d = 1e-3f;
    EXPECT_NEAR(wheelmath::evaluate(c, 0.4f - d), 2.0f, 1e-4f);
    EXPECT_NEAR(wheelmath::evaluate(c, 0.4f + d), 2.0f, 1e-4f);
    EXPECT_NEAR(wheelmath::evaluate(c, 0.8f - d), 1.0f, 1e-4f);
    // A curve with asymptote before extremum does not divide by zero.
    WheelFrictionCurve bad{0.5f, 1.0f, 0.2f, 0.5f, 1.0f};
    EXPECT_TRUE(std::isfinite(wheelmath::evaluate(bad, 0.6f)));
}

TEST(WheelMath, SlipsAgainstGroundSpeed) {
    EXPECT_FLOAT_EQ(wheelmath::forwardSlip(10, 10), 0);
    // Slip is wheel speed minus ground speed, divided by the size of the ground speed: (12 - 10) /
    // 10 = 0.2. Taking the size keeps the sign right in reverse, where (-8 + 10) / 10 is 0.2 too.
    EXPECT_FLOAT_EQ(wheelmath::forwardSlip(12, 10), 0.2f);   // spinning
    EXPECT_FLOAT_EQ(wheelmath::forwardSlip(0, 10), -1.0f);   // locked
    EXPECT_FLOAT_EQ(wheelmath::forwardSlip(-8, -10), 0.2f);  // reversing, held back
    // On a standing car the divisor is held at kMinSlipSpeed, so a wheel that starts to turn gets
    // a finite slip.
    EXPECT_FLOAT_EQ(wheelmath::forwardSlip(0.5f, 0), 0.5f / wheelmath::kMinSlipSpeed);
    EXPECT_FLOAT_EQ(wheelmath::sidewaysSlip(0, 10), 0);
    // Sideways slip is an angle in radians, the arctangent of sideways over forward speed: equal
    // speeds give 45 degrees, a quarter of pi.
    EXPECT_NEAR(wheelmath::sidewaysSlip(10, 10), 3.14159265f / 4, 1e-6f);
    EXPECT_NEAR(wheelmath::sidewaysSlip(-1, 10), -std::atan(0.1f), 1e-6f);
    EXPECT_TRUE(std::isfinite(wheelmath::sidewaysSlip(3, 0)));
}

TEST(WheelMath, FrictionCircleLimitsCombinedForce) {
    float fx = 300, fy = 400;
    wheelmath::frictionCircle(fx, fy, 1000, 1000);  // inside: unchanged
    EXPECT_FLOAT_EQ(fx, 300);
    EXPECT_FLOAT_EQ(fy, 400);
    fx = 3000;
    fy = 4000;
    // Both forces are changed in place. Their combined length is 5000 against a limit of 1000, so
    // each is scaled by 0.2, to 600 and 800.
    wheelmath::frictionCircle(fx, fy, 1000, 1000);
    EXPECT_NEAR(std::hypot(fx, fy), 1000, 1e-2f);
    EXPECT_NEAR(fx / fy, 0.75f, 1e-5f);  // direction kept
    fx = 10;
    fy = 10;
    // A limit of zero must not end in a division by zero. The exact comparison below would also
    // fail on NaN, which equals nothing.
    wheelmath::frictionCircle(fx, fy, 0, 100);  // no grip along: nothing along
    EXPECT_EQ(fx, 0);
}

TEST(WheelMath, SprungMassesBalanceTheLoadAboutTheCentreOfMass) {
    struct Case {
        const char* name;
        std::vector<Vec2> offsets;
    };
    for (const Case& k :
         {Case{"square", {{-0.8f, 1.3f}, {0.8f, 1.3f}, {-0.8f, -1.3f}, {0.8f, -1.3f}}},
          Case{"front-heavy", {{-0.8f, 1.0f}, {0.8f, 1.0f}, {-0.8f, -2.0f}, {0.8f, -2.0f}}},
          Case{"six wheels", {{-1, 3}, {1, 3}, {-1, -1}, {1, -1}, {-1, -2.5f}, {1, -2.5f}}},
          Case{"bike", {{0, 1}, {0, -0.5f}}}}) {
        SCOPED_TRACE(k.name);
        // Offsets are measured from the centre of mass: x to the side, and the vector's y along
        // the length of the car.
        auto w = wheelmath::sprungMasses(k.offsets, 1200);
        ASSERT_EQ(w.size(), k.offsets.size());
        float sum = 0, mx = 0, mz = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_GE(w[i], 0);
            sum += w[i];
            // Load times offset has to cancel out in both directions. A remainder would be a
            // torque about the centre of mass, and the car would lean at rest.
            mx += w[i] * k.offsets[i].x;
            mz += w[i] * k.offsets[i].y;
        }
        EXPECT_NEAR(sum, 1200, 1e-2f);
        EXPECT_NEAR(mx, 0, 1e-1f);
        EXPECT_NEAR(mz, 0, 1e-1f);
    }
    auto sq = wheelmath::sprungMasses({{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}, 1000);
    for (float m : sq) EXPECT_NEAR(m, 250, 1e-3f);
    // The front axle is 1 from the centre of mass and the rear 2, so the loads are two to one: 2 x
    // 400 x 1 balances 2 x 200 x 2.
    auto front = wheelmath::sprungMasses({{-1, 1}, {1, 1}, {-1, -2}, {1, -2}}, 1200);
    EXPECT_NEAR(front[0], 400, 0.1f);  // two thirds of the load on the nearer axle
    EXPECT_NEAR(front[2], 200, 0.1f);
    // With a single wheel there is nothing to share out, and it carries the whole mass.
    EXPECT_EQ(wheelmath::sprungMasses({{0, 0}}, 500), std::vector<float>{500});
}

// ---- a four-wheel car on real Bullet ----

namespace {

// Plain pointers into the scene the car was built in; use a TestCar no longer than its
// PhysicsScene lives.
struct TestCar {
    GameObject* root = nullptr;
    Rigidbody* rb = nullptr;
    WheelCollider* wheel[4] = {};  // 0, 1 front (left, right); 2, 3 rear
    float speed() const { return glm::length(rb->velocity()); }
    float forwardSpeed() const { return glm::dot(rb->velocity(), root->transform().forward()); }
    // Writes all three inputs on all four wheels, so nothing is left over from an earlier call:
    // drive(0) coasts with the wheels straight. The motor turns the rear wheels and the steering
    // the front ones.
    void drive(float motorRear, float brake = 0, float steer = 0) {
        for (int i = 0; i < 4; ++i) {
            wheel[i]->motorTorque = i >= 2 ? motorRear : 0;
            wheel[i]->brakeTorque = brake;
            wheel[i]->steerAngle = i < 2 ? steer : 0;
        }
    }
    // How far the wheel hangs below its suspension top, as a share of the travel.
    float extension(int i) const {
        // Both are filled in by GetWorldPose. The result is 0 with the suspension fully pressed in
        // and 1 with the wheel hanging free; 0.15 below the top with a travel of 0.3 gives 0.5.
        Vec3 pos;
        Quat rot;
        wheel[i]->GetWorldPose(pos, rot);
        Vec3 top = wheel[i]->transform().TransformPoint(wheel[i]->center);
        return glm::dot(top - pos, wheel[i]->transform().up()) / wheel[i]->suspensionDistance;
    }
};

// Spring and damper grow with the mass, as the vehicles' own suspension tuning does.
TestCar buildCar(Scene& s, float mass, const Vec3& at = {0, 0.25f, 0}, float wheelbase = 2.6f) {
    Scene::BuildScope build(s);
    TestCar car;
    car.root = s.CreateGameObject("Car");
    car.root->setTag("vehicle");
    car.root->transform().setPosition(at);
    car.rb = car.root->AddComponent<Rigidbody>();
    car.rb->setMass(mass);
    car.rb->setCenterOfMass({0, 0.1f, 0});
    GameObject* body = s.CreateGameObject("Body", &car.root->transform());
    auto* box = body->AddComponent<BoxCollider>();
    box->setSize({1.8f, 0.5f, wheelbase + 1.4f});
    // The underside is 0.6 - 0.25 = 0.35 above the root, so the body stays clear of the ground and
    // the wheels alone carry the car.
    box->setCenter({0, 0.6f, 0});
    const Vec3 spots[4] = {
        {-0.8f, 0.3f, 1.3f}, {0.8f, 0.3f, 1.3f}, {-0.8f, 0.3f, -1.3f}, {0.8f, 0.3f, -1.3f}};
    for (int i = 0; i < 4; ++i) {
        GameObject* w = s.CreateGameObject("Wheel" + std::to_string(i), &car.root->transform());
        w->transform().setLocalPosition(spots[i]);
        auto* wc = w->AddComponent<WheelCollider>();
        wc->radius = 0.35f;
        wc->suspensionDistance = 0.3f;
        // Spring, damper and target position. Each wheel carries a share of the mass, so scaling
        // the first two with it gives cars of any weight the same rest height and the same
        // settling.
        wc->suspensionSpring = {35000 * mass / 1500, 4500 * mass / 1500, 0.5f};
        car.wheel[i] = wc;
    }
    return car;
}

}  // namespace

TEST(WheelCollider, CarRestsAtTheTargetPositionAcrossMasses) {
    struct Case {
        float mass, wheelbase;
    };
    for (Case k : {Case{1000, 2.6f}, Case{1500, 2.6f}, Case{5000, 4}, Case{20000, 7}}) {
        const float mass = k.mass;
        SCOPED_TRACE(mass);
        PhysicsScene w;
        addGround(*w.scene);
        // Dropped from a little above.
        TestCar car = buildCar(*w.scene, mass, {0, 0.4f, 0}, k.wheelbase);
        // Time for the drop to die out; the checks below are about a car at rest.
        w.seconds(4.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(car.wheel[i]->sprungMass(), mass / 4, mass * 1e-3f);
            EXPECT_TRUE(car.wheel[i]->isGrounded());
            EXPECT_NEAR(car.extension(i), 0.5f, 0.03f) << "wheel " << i;
            WheelHit hit;
            ASSERT_TRUE(car.wheel[i]->GetGroundHit(hit));
            EXPECT_NEAR(hit.force, mass / 4 * 9.81f, mass * 0.1f);
            EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
        }
        EXPECT_LT(car.speed(), 0.02f);
        EXPECT_NEAR(car.root->transform().position().x, 0, 1e-2f);
        EXPECT_NEAR(car.root->transform().position().z, 0, 1e-2f);
        // Axles 0.3 below the top, the wheel 0.15 lower, its radius 0.35 under that.
        EXPECT_NEAR(car.root->transform().position().y, 0.2f, 0.01f);
    }
}

TEST(WheelCollider, MotorTorqueAcceleratesAndBrakeTorqueStops) {
    for (float mass : {1500.0f, 20000.0f}) {
        SCOPED_TRACE(mass);
        PhysicsScene w;
        addGround(*w.scene);
        TestCar car = buildCar(*w.scene, mass);
        w.seconds(1.0f);
        // Two rear wheels at 400 with a radius of 0.35 push with about 2286 N, which is 1.52 m/s²
        // for 1500 kg. After 3 s that makes about 4.6 m/s, inside the bounds of 3 and 6.
        float torque = 400 * mass / 1500;  // about 1.5 m/s² at both masses
        car.drive(torque);
        w.seconds(3.0f);
        EXPECT_GT(car.forwardSpeed(), 3.0f);
        EXPECT_LT(car.forwardSpeed(), 6.0f);
        EXPECT_NEAR(car.root->transform().position().x, 0, 0.05f);  // straight on
        EXPECT_GT(car.wheel[2]->rpm(), 0);
        // Rolling wheels turn at the ground speed.
        EXPECT_NEAR(car.wheel[0]->rpm() * 2 * 3.14159265f / 60 * 0.35f, car.forwardSpeed(), 0.2f);

        // The brakes grow with the mass as the motor torque does, so the light and the heavy car
        // have to stop within the same 3 seconds.
        car.drive(0, 1500 * mass / 1500);
        w.seconds(3.0f);
        EXPECT_LT(car.speed(), 0.05f);
        float z = car.root->transform().position().z;
        w.seconds(1.0f);
        EXPECT_NEAR(car.root->transform().position().z, z, 0.01f);  // held, no creeping
    }
}

TEST(WheelCollider, SteeringTurnsRightAndHardTurnsSlipMore) {
    float peakSlip[2] = {};
    float yaw[2] = {};
    // In degrees: run 0 stays within the grip of the tyres, run 1 goes beyond it.
    const float steer[2] = {5, 30};
    for (int k = 0; k < 2; ++k) {
        PhysicsScene w;
        addGround(*w.scene, 1000);
        TestCar car = buildCar(*w.scene, 1500);
        w.seconds(0.5f);
        car.rb->setVelocity({0, 0, 12});
        car.drive(0);
        w.seconds(0.5f);  // the wheels spin up to the ground speed
        car.drive(150, 0, steer[k]);
        // At 0.02 s a step these are the 1.5 s that the yaw estimate at the end uses; change both
        // together.
        for (int i = 0; i < 75; ++i) {
            w.step();
            WheelHit hit;
            if (car.wheel[0]->GetGroundHit(hit))
                peakSlip[k] = std::max(peakSlip[k], std::abs(hit.sidewaysSlip));
        }
        // Read before the wheels are straightened, since the car goes on turning while it coasts.
        yaw[k] = car.root->transform().eulerAngles().y;
        EXPECT_GT(car.root->transform().up().y, 0.9f);  // still on its wheels
        car.drive(0, 0, 0);
        w.seconds(2.0f);
        EXPECT_GT(car.root->transform().up().y, 0.99f);
        EXPECT_TRUE(std::isfinite(car.speed()));
        EXPECT_GT(car.root->transform().position().x, 0.5f);  // it went right
        EXPECT_GT(yaw[k], 2.0f);
        // Together the two bounds refuse a left turn, whether its angle comes out negative or as a
        // value just below 360.
        EXPECT_LT(yaw[k], 180.0f);
    }
    // Near the kinematic rate at 5 degrees (v·tan δ / wheelbase ≈ 23 °/s); beyond grip at 30.
    EXPECT_NEAR(yaw[0], 1.5f * 12 * std::tan(5 * kDeg2Rad) / 2.6f * kRad2Deg, 8.0f);
    // The estimate above is 1.5 x 12 x tan(5°) / 2.6 = 0.61 rad, about 35 degrees. The hard turn
    // has no such formula once the tyres slide, so it is compared with the gentle one.
    EXPECT_GT(yaw[1], yaw[0]);
    EXPECT_GT(peakSlip[1], peakSlip[0] * 2);
}

TEST(WheelCollider, HoleGivesNoGroundHitAndTaggedGroundIsReported) {
    PhysicsScene w;
    // Ground on both sides of a strip at 0.5 < x < 1.1; the strip is a "slow trap" behind
    // z = 0 and a hole in front of it.
    GameObject* left =
        tvtest::addBox(*w.scene, {-99.75f, -0.5f, 0}, {200.5f, 1, 200}, 0, false, "Left");
    tvtest::addBox(*w.scene, {101.1f, -0.5f, 0}, {200, 1, 200}, 0, false, "Right");
    GameObject* mud = tvtest::addBox(*w.scene, {0.8f, -0.5f, -50}, {0.6f, 1, 100}, 0, false, "Mud");
    mud->setTag("slow trap");
    // The car stands at x = 0 with its wheels at x = -0.8 and 0.8 and z = 1.3 and -1.3. That puts
    // the front right wheel over the hole, the rear right on the mud and the left ones on "Left".
    TestCar car = buildCar(*w.scene, 1500);
    // A short time is enough: from the starting height of 0.25 a fully extended wheel reaches 0.1
    // below the ground surface, so there is contact from the start.
    w.seconds(0.3f);
    WheelHit hit;
    EXPECT_FALSE(car.wheel[1]->GetGroundHit(hit));  // front right, over the hole
    EXPECT_FALSE(car.wheel[1]->isGrounded());
    // After a miss the collider is null, so a caller has to look at the returned bool before using
    // it.
    EXPECT_EQ(hit.normal, Vec3(0));
    EXPECT_EQ(hit.collider, nullptr);
    ASSERT_TRUE(car.wheel[3]->GetGroundHit(hit));  // rear right, on the mud
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_TRUE(hit.collider->CompareTag("slow trap"));
    ASSERT_TRUE(car.wheel[0]->GetGroundHit(hit));
    EXPECT_EQ(&hit.collider->gameObject(), left);
    EXPECT_FALSE(car.wheel[0]->GetGroundHit(hit) && hit.collider->CompareTag("slow trap"));
}

TEST(WheelCollider, KinematicCarKeepsItsWheelsStill) {
    PhysicsScene w;
    addGround(*w.scene);
    TestCar car = buildCar(*w.scene, 1500);
    w.seconds(1.0f);
    car.drive(800);
    w.seconds(1.0f);
    // The motor torque of 800 is still set and the car is moving. From here on neither may shift
    // it, so the position is compared exactly.
    car.rb->setIsKinematic(true);
    Vec3 at = car.root->transform().position();
    w.seconds(1.0f);
    EXPECT_EQ(car.root->transform().position(), at);
    EXPECT_EQ(car.rb->velocity(), Vec3(0));
}

TEST(WheelCollider, SameInputsDriveTheSamePath) {
    auto drive = [] {
        PhysicsScene w;
        addGround(*w.scene);
        TestCar car = buildCar(*w.scene, 1500);
        // 120 steps under power, 30 coasting and 50 braking, while the steering switches sides
        // every 25 steps, so motor, brake, steering and tyres all have a part in the result.
        for (int i = 0; i < 200; ++i) {
            car.drive(i < 120 ? 500.0f : 0.0f, i >= 150 ? 800.0f : 0.0f,
                      i % 50 < 25 ? 15.0f : -8.0f);
            w.step();
        }
        return std::make_pair(car.root->transform().position(), car.root->transform().rotation());
    };
    auto a = drive();
    auto b = drive();
    EXPECT_EQ(a.first, b.first);  // bit for bit: replays and seeds rely on it
    EXPECT_EQ(a.second, b.second);
    // Two cars that never moved would match as well; this makes sure there was a drive to compare.
    EXPECT_GT(glm::length(a.first), 5.0f);
}
