// Trip time limits: distance and torque, heavy vehicles, a finish behind, the time bonus.
#include <cmath>
#include <set>

#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Vec3;

// Every spawn point at the origin facing +z, every finish point at `finish`; the pool holds
// only `vehicle`, so the first trip is fully known.
struct FirstTrip {
    int vehicle;
    float yawDeg;  // where the finish lies, seen from the finish indicator
    bool exactDistance;
    float expected;  // seconds; < 0: distance term from the measured trip distance
};

class TripTimeLimit : public ::testing::TestWithParam<FirstTrip> {};

TEST_P(TripTimeLimit, FirstTripOfARun) {
    const FirstTrip c = GetParam();
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    o.pool.assign(6, c.vehicle);
    o.devider = 6;
    RunWorld w(o);
    for (auto* p : w.L.spawnPoints) {
        p->transform().setPosition(Vec3(0, 0.05f, 0));
        p->transform().setRotation(tv::Quat(1, 0, 0, 0));
    }
    // The indicator rides 1 behind the centre of a small vehicle, at the centre of a heavy one.
    const Vec3 indicator(0, 0.05f, c.vehicle > 34 ? 0.0f : -1.0f);
    const float rad = c.yawDeg * tv::kDeg2Rad;
    const Vec3 finish = c.exactDistance
                            ? Vec3(0, 0.05f, 0) + 300.0f * Vec3(std::sin(rad), 0, std::cos(rad))
                            : indicator + 300.0f * Vec3(std::sin(rad), 0, std::cos(rad));
    for (auto* p : w.L.finishPoints) p->transform().setPosition(finish);

    w.start();
    ASSERT_EQ(w.sp().rdmveh, c.vehicle);
    float expected = c.expected;
    if (expected < 0) {
        const bool heavy = c.vehicle > 34;
        const float yaw = std::fmod(c.yawDeg + 360.0f, 360.0f);
        const bool behind = yaw > 110 && yaw < 250;
        expected = w.run().tripDistance / 200 * 100 + 12 + (heavy ? 15.0f : 0.0f) +
                   (behind ? 10.0f : 0.0f);
    }
    // Activation follows the countdown within its frame: the timer holds the limit itself.
    EXPECT_NEAR(w.run().timer, expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TripTimeLimit,
    ::testing::Values(FirstTrip{10, 0, true, 162}, FirstTrip{35, 0, true, 177},
                      FirstTrip{10, 180, true, 172},
                      // Exactly on the edges of "behind": no bonus; just inside: 10 more.
                      FirstTrip{10, 110, false, -1}, FirstTrip{10, 250, false, -1},
                      FirstTrip{10, 111, false, -1}, FirstTrip{10, 249, false, -1},
                      FirstTrip{35, 180, false, -1}),
    [](const auto& i) {
        return "vehicle" + std::to_string(i.param.vehicle) + "_yaw" +
               std::to_string(static_cast<int>(i.param.yawDeg)) +
               (i.param.exactDistance ? "_exact" : "_fromIndicator");
    });

TEST(TimeBonus, BandsMeet) {
    struct {
        int n, bonus;
    } cases[] = {{9, 0},    {11, 5},    {21, 10},   {100, 50},  {101, 50},
                 {110, 58}, {200, 130}, {201, 130}, {210, 140}, {300, 230}};
    for (auto c : cases) {
        EXPECT_EQ(tv::VehsMonitor::timeBonus(c.n), c.bonus) << c.n;
    }
}

// The behind bonus and the heavy bonus as the run controller reads them, for any trip.
float baseLimit(RunWorld& w) {
    const float y = w.sp().finInd->transform().localEulerAngles().y;
    const bool behind = y > 110 && y < 250;
    return w.run().tripDistance / w.events()->maxtorque * 100 + 12 +
           (w.sp().rdmveh > 34 ? 15.0f : 0.0f) + (behind ? 10.0f : 0.0f);
}

struct TripLog {
    int slot, vehicle, spawned;
    float bonus, distance;
};

// A 25-vehicle run driven through `trips` trip starts by finishing each trip at once.
std::vector<TripLog> driveRun(RunWorld& w, int trips) {
    std::vector<TripLog> log;
    w.start();
    for (int k = 0; k < trips; ++k) {
        log.push_back({w.run().count, w.sp().rdmveh, w.sp().spawnCounter,
                       w.run().timer - baseLimit(w), w.run().tripDistance});
        if (k + 1 < trips) w.finishTrip();
        if (::testing::Test::HasFatalFailure()) break;
    }
    return log;
}

TEST(TimeBonus, ElevenAndTwentyFirstTripAndStopInRecycling) {
    RunWorld w;
    auto log = driveRun(w, 30);
    ASSERT_EQ(log.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        const int trip = k + 1;
        const float want = trip == 11 ? 5.0f : trip == 21 ? 10.0f : 0.0f;
        EXPECT_NEAR(log[k].bonus, want, 1e-3f) << "trip " << trip;
    }
    EXPECT_EQ(w.run().a, 24);
}

}  // namespace
}  // namespace tvtest
