#include "vehicles/KeyboardDriver.h"

#include <algorithm>
#include <cmath>

#include "gameplay/run_state.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/platform.h"

namespace tv {

float KeySteering::lockAt(float kmh) const {
    const float v = std::fabs(kmh);
    if (v <= fullLockBelow) return 1;
    // The lateral grip a lock uses grows with the square of the speed.
    const float r = fullLockBelow / v;
    return std::max(minLock, r * r);
}

float KeySteering::riseAt(float kmh) const {
    // The turn rate a lock gives goes with speed x lock: it peaks at fullLockBelow and falls
    // above it until the least lock is reached. A ramp in step with it builds the turn rate at
    // one pace at any speed.
    const float v = std::fabs(kmh);
    return std::max(minRise, riseAtFullLock * std::min(1.0f, v * lockAt(v) / fullLockBelow));
}

float KeySteering::step(int dir, float kmh, float dt) {
    const float lock = lockAt(kmh);
    const float target = static_cast<float>(dir) * lock;
    if (dir != 0 && value * target >= 0 && std::fabs(target) > std::fabs(value)) {
        value = moveTowards(value, target, lock / riseAt(kmh) * dt);
    } else {
        // Released, reversed, or more lock than this speed allows: back quickly.
        value = moveTowards(value, target, returnRate * dt);
    }
    return value;
}

DriverSeat* KeyboardDriver::target() const {
    if (DriverSeat* s = seat.get()) return s;
    return DriverSeat::driven(vehsMonitor.get());
}

void KeyboardDriver::Update() {
    Input& in = platform().input;
    const float dt = scene().time().deltaTime;
    using A = DriveAction;
    const bool accKey = in.ActionKey(A::Throttle), brkKey = in.ActionKey(A::Reverse);
    const bool leftKey = in.ActionKey(A::SteerLeft), rightKey = in.ActionKey(A::SteerRight);
    const float padAcc = in.ActionPad(A::Throttle), padBrk = in.ActionPad(A::Reverse);
    const float padSteer = in.ActionPad(A::SteerRight) - in.ActionPad(A::SteerLeft);
    const bool used =
        accKey || brkKey || leftKey || rightKey || padAcc > 0 || padBrk > 0 || padSteer != 0;

    DriverSeat* s = target();
    if (holding_ && holding_.get() != s) releaseSeat();  // a new vehicle: begin afresh
    if (holding_ && holding_->writer() != DriverWriter::Keys) {
        holding_ = nullptr;  // a button (or a machine) has taken it since
        input_ = DriverInput{};
    }
    // The hand that moved last drives: the keys take the seat when they start being used, or
    // when nobody holds it.
    const bool start = used && (!wasUsed_ || (s && s->writer() == DriverWriter::None));
    wasUsed_ = used;
    if (s && !holding_ && start && s->take(DriverWriter::Keys)) {
        holding_ = s;
        input_ = s->input;  // carry on from where the buttons left the controls
        steering.value = input_.steering;
    }
    if (s) axesHeld_ = false;
    if (s ? !holding_ : !axesHeld_ && !used) return;

    float kmh = 0;
    if (s)
        if (const Rigidbody* rb = s->GetComponent<Rigidbody>())
            kmh = glm::dot(rb->velocity(), s->transform().forward()) * 3.6f;
    if (padSteer != 0 || stickSteers_) {
        steering.value = padSteer;  // a stick is already smooth, and centres itself
        stickSteers_ = padSteer != 0;
    } else {
        steering.step(int(rightKey) - int(leftKey), kmh, dt);
    }
    input_.steering = steering.value;
    auto pedal = [&](float now, bool key, float padValue) {
        if (key) return moveTowards(now, 1.0f, pedalRise * dt);
        return padValue;
    };
    input_.throttle = pedal(input_.throttle, accKey, padAcc);
    input_.brake = pedal(input_.brake, brkKey, padBrk);
    input_.isAcc = accKey || padAcc > 0;
    input_.isBrk = brkKey || padBrk > 0;

    const bool idle = !used && input_.steering == 0;
    if (DriverSeat* h = holding_.get()) {
        if (idle) {
            releaseSeat();
        } else {
            h->write(DriverWriter::Keys, input_);
        }
    } else if (!s) {
        // Each axis only while its own keys or stick use it, and once more to centre it.
        const bool steerUsed = leftKey || rightKey || padSteer != 0 || input_.steering != 0;
        const bool pedalUsed = accKey || brkKey || padAcc > 0 || padBrk > 0;
        if (steerUsed || steerHeld_) in.SetAxis("Horizontal", input_.steering);
        if (pedalUsed || pedalHeld_) in.SetAxis("Vertical", input_.vertical());
        steerHeld_ = steerUsed;
        pedalHeld_ = pedalUsed;
        axesHeld_ = steerHeld_ || pedalHeld_;
    }
}

void KeyboardDriver::releaseSeat() {
    if (DriverSeat* h = holding_.get()) h->release(DriverWriter::Keys);
    holding_ = nullptr;
    input_ = DriverInput{};
    steering.value = 0;
}

void KeyboardDriver::OnDisable() {
    releaseSeat();
    Input& in = platform().input;
    if (steerHeld_) in.SetAxis("Horizontal", 0);
    if (pedalHeld_) in.SetAxis("Vertical", 0);
    axesHeld_ = steerHeld_ = pedalHeld_ = false;
}

void KeyboardDriver::OnCloned(const CloneMap& m) {
    m.fix(vehsMonitor);
    m.fix(seat);
    holding_ = nullptr;
}

}  // namespace tv
