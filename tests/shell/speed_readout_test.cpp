// The speed on the in-run display follows the driven vehicle's body, through a trip and
// into the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/physics.h"
#include "shell/GameMonitor.h"
#include "test_support.h"
#include "vehicles/CarEvents.h"
#include "vehicles/DriverSeat.h"

using namespace tv;

namespace {

float bodyKmh(VehsMonitor& run) {
    return glm::length(run.currentActveh->GetComponent<Rigidbody>()->velocity()) * 3.6f;
}

TEST(SpeedReadout, FollowsTheDrivenVehiclesSpeedThroughATripAndTheNext) {
    tvtest::World w;
    GameLevel L = buildGameLevel(*w.scene);
    w.run(2.2f);
    w.frames(1);
    L.shell.gameMonitor->startGame();
    w.run(0.5f);
    VehsMonitor& run = *L.run;
    ASSERT_TRUE(run.currentActveh);
    run.timer = 1000;
    Text& label = *L.shell.speedText;
    ASSERT_TRUE(label.isActiveAndEnabled());
    EXPECT_EQ(label.text, "0") << "standing at the trip start";

    // Full throttle, then the reverse pedal as a brake: the label reads the body's speed
    // (rounded, a frame late at most) all the way up past town speeds and back down.
    DriverSeat* seat = DriverSeat::driven(&run);
    ASSERT_NE(seat, nullptr);
    float top = 0;
    for (int f = 0; f < 285; ++f) {
        DriverInput in;
        if (f < 240) {
            in.throttle = 1;
            in.isAcc = true;
        } else {
            in.brake = 1;
            in.isBrk = true;
        }
        seat->write(DriverWriter::Script, in);
        const float before = bodyKmh(run);
        w.frames(1);
        const float after = bodyKmh(run);
        top = std::max(top, after);
        const int shown = std::stoi(label.text);
        EXPECT_GE(shown, std::floor(std::min(before, after)) - 1) << "frame " << f;
        EXPECT_LE(shown, std::ceil(std::max(before, after)) + 1) << "frame " << f;
    }
    EXPECT_GT(top, 35.0f) << "the drive went past the speeds a player must tell apart";

    // The next trip's vehicle stands still, and the label says so, not the last one's speed.
    seat->release(DriverWriter::Script);
    GameObject* was = run.currentActveh.get();
    const float lastSpeed = bodyKmh(run);
    ASSERT_GT(lastSpeed, 8.0f) << "still rolling when the trip ends";
    run.currentCarEvents->arriveAtFinish();
    for (int f = 0; f < 10 && run.currentActveh.get() == was; ++f) w.frames(1);
    ASSERT_NE(run.currentActveh.get(), was);
    w.frames(2);
    EXPECT_LT(std::stoi(label.text), 2) << "the last vehicle was at " << lastSpeed;
    EXPECT_LT(bodyKmh(run), 2.0f);
}

}  // namespace
