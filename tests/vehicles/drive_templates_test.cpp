// The vehicle templates: the layout the runs rely on, and that every one stands and drives.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "vehicles/CarEvents.h"
#include "vehicles/RearWheelDrive.h"
#include "vehicles/TrackerShadow.h"

using namespace tv;
using tvtest::DriveWorld;

namespace {

// Spawns the vehicle templates on the physics rig and checks them in three stages: structure,
// driving alone, and towing. The structure test puts all of them in one world and reads the child
// order and components by fixed position, so reordering a template's children breaks it. The
// driving test gives each vehicle a fresh world, lets it settle, then holds the throttle. The
// towing test measures the distance to the trailer at rest and compares it again after a turn.
TEST(VehicleTemplates, EveryTemplateHasTheLayoutAndValuesTheRunsRelyOn) {
    ASSERT_GE(vehicleTemplateCount(), 40);
    DriveWorld w;
    int trailers = 0, simple = 0, heavy = 0;
    // Capturing starts before the first spawn, so warnings from building as well as from the first
    // frames are counted.
    LogCapture log;
    for (int i = 0; i < vehicleTemplateCount(); ++i) {
        const VehicleDescription& d = vehicleDescriptions()[std::size_t(i)];
        SCOPED_TRACE(d.name);
        // Saved pools name vehicles by index: the cars first, then the heavy ones.
        EXPECT_EQ(d.heavy, i > 34);
        heavy += d.heavy;
        // Spacing of 20 along x keeps the vehicles apart while they share one world.
        GameObject* v = w.rig->spawn(i, Vec3(float(i) * 20, 0, 0));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->tag(), "vehicle");
        Transform& t = v->transform();
        ASSERT_GE(t.childCount(), 3);
        EXPECT_GE(t.GetChild(1)->childCount(), 1) << "light group";
        ASSERT_EQ(t.GetChild(2)->childCount(), 2) << "locators";
        auto* ts = v->GetComponent<TrackerShadow>();
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(ts->activeLocator.get(), &t.GetChild(2)->GetChild(0)->gameObject());
        EXPECT_EQ(ts->passivLocator.get(), &t.GetChild(2)->GetChild(1)->gameObject());
        auto* ev = v->GetComponent<CarEvents>();
        ASSERT_NE(ev, nullptr);
        EXPECT_GT(ev->maxtorque, 0);
        EXPECT_EQ(ev->heavy, d.heavy) << "the built vehicle says what it is";
        EXPECT_NE(v->GetComponent<Rigidbody>(), nullptr);
        EXPECT_GT(d.mass, 0);
        if (ts->trailer) {
            ++trailers;
            EXPECT_TRUE(ts->trailerBody);
        }
        // The two drives exclude each other: a vehicle has either RearWheelDrive or the
        // CarController and CarUserControl pair.
        if (v->GetComponent<RearWheelDrive>()) {
            ++simple;
            EXPECT_EQ(v->GetComponent<CarController>(), nullptr);
        } else {
            ASSERT_NE(v->GetComponent<CarController>(), nullptr);
            ASSERT_NE(v->GetComponent<CarUserControl>(), nullptr);
        }
    }
    EXPECT_GE(heavy, 5);
    EXPECT_GE(trailers, 1);
    EXPECT_GE(simple, 1);
    w.rig->frames(2);
    // The missing first letter lets the search match both "Warning" and "warning". The count comes
    // before the deliberate bad index below, whose message is checked separately.
    EXPECT_EQ(log.count("arning"), 0) << (log.lines().empty() ? "" : log.lines().front());

    // Valid indices end at count - 1, so the count itself is the first one out of range.
    EXPECT_EQ(buildVehicleTemplate(w.scene(), vehicleTemplateCount(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("no vehicle template"));
}

TEST(VehicleTemplates, EveryVehicleSettlesUprightAndDrivesAway) {
    for (int i = 0; i < vehicleTemplateCount(); ++i) {
        DriveWorld w;
        GameObject* v = w.rig->spawn(i);
        SCOPED_TRACE(v->name());
        auto* body = v->GetComponent<Rigidbody>();
        w.rig->seconds(1.5f);
        // An up.y of 0.99 allows about 8 degrees of tilt at rest; the 0.97 used after driving
        // allows about 14.
        EXPECT_GT(v->transform().up().y, 0.99f);
        EXPECT_LT(std::abs(v->transform().position().y), 0.3f);
        EXPECT_LT(glm::length(body->velocity()), 0.3f);
        w.rig->throttle(true);
        w.rig->seconds(3);
        EXPECT_GT(v->transform().position().z, 5);
        EXPECT_LT(std::abs(v->transform().position().x), 1.5f) << "runs straight";
        EXPECT_GT(v->transform().up().y, 0.97f);
    }
}

TEST(VehicleTemplates, TrailerFollowsItsTowingVehicle) {
    // -1 marks that no trailer was found and fails the assertion below. The loop does not stop at
    // a match, so the last template with a trailer is used.
    int index = -1;
    for (int i = 0; i < vehicleTemplateCount(); ++i)
        if (vehicleDescriptions()[std::size_t(i)].trailer) index = i;
    ASSERT_GE(index, 0);
    DriveWorld w;
    GameObject* v = w.rig->spawn(index);
    Rigidbody* trailer = v->GetComponent<TrackerShadow>()->trailerBody.get();
    ASSERT_NE(trailer, nullptr);
    w.rig->seconds(1);
    const float gap = glm::length(trailer->position() - v->transform().position());
    const Vec3 start = trailer->position();
    w.rig->throttle(true);
    w.rig->seconds(4);
    w.rig->steer(1);
    w.rig->seconds(3);
    EXPECT_GT(glm::length(trailer->position() - start), 20);
    // The throttle is still held during the turn. The tolerance leaves room for the straight-line
    // distance to change as vehicle and trailer bend at the coupling.
    EXPECT_NEAR(glm::length(trailer->position() - v->transform().position()), gap, 0.6f);
    EXPECT_GT(trailer->gameObject().transform().up().y, 0.95f);
}

}  // namespace
