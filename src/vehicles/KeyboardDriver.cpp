#include "vehicles/KeyboardDriver.h"

#include <algorithm>
#include <cmath>

#include "gameplay/VehsMonitor.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/ui_input.h"

namespace tv {

void KeyboardDriver::driveAxis(const char* name, float target, bool held, AxisState& st, float dt) {
    Input& in = platform().input;
    if (held) {
        st.driving = true;
        in.SetAxis(name, moveTowards(in.GetAxis(name), target, responseSpeed * dt));
    } else if (st.driving) {
        // Released: back to the centre like a released button, then hands off.
        float v = moveTowards(in.GetAxis(name), 0.0f, responseSpeed * dt);
        in.SetAxis(name, v);
        if (v == 0.0f) st.driving = false;
    }
}

void KeyboardDriver::Update() {
    Input& in = platform().input;
    const float dt = scene().time().deltaTime;
    auto pad = [&](float v) { return std::fabs(v) > padDeadZone ? v : 0.0f; };
    // The desktop may already ramp the axes from the same keys; two rampers would double the
    // speed, so then only the pedal flags are ours (and Space, which it does not know, is off).
    const bool axesElsewhere = scene().system<KeyboardAxes>() != nullptr;

    const float padAcc = std::max(0.0f, pad(in.padThrottle));
    const float padBrk = std::max(0.0f, pad(in.padBrake));
    const bool accKey = in.GetKey(Key::Up) || in.GetKey(Key::W);
    const bool brkKey =
        in.GetKey(Key::Down) || in.GetKey(Key::S) || (!axesElsewhere && in.GetKey(Key::Space));
    const bool acc = accKey || padAcc > 0;
    const bool brk = brkKey || padBrk > 0;

    if (!axesElsewhere) {
        const bool left = in.GetKey(Key::Left) || in.GetKey(Key::A);
        const bool right = in.GetKey(Key::Right) || in.GetKey(Key::D);
        const float padSteer = pad(in.padSteer);
        if (padSteer != 0.0f) {
            // An analogue stick sets the axis directly: it is already smooth.
            in.SetAxis("Horizontal", padSteer);
            steer_.driving = true;
        } else {
            driveAxis("Horizontal", float(right) - float(left), left || right, steer_, dt);
        }
        if (padAcc > 0 || padBrk > 0) {
            in.SetAxis("Vertical", (accKey ? 1.0f : padAcc) - (brkKey ? 1.0f : padBrk));
            pedal_.driving = true;
        } else {
            driveAxis("Vertical", float(acc) - float(brk), acc || brk, pedal_, dt);
        }
    }

    // Flags follow our own presses and releases only, as a button's would.
    if (VehsMonitor* vm = vehsMonitor.get()) {
        if (acc != accHeld_) vm->isAcc = acc;
        if (brk != brkHeld_) vm->isBrk = brk;
    }
    accHeld_ = acc;
    brkHeld_ = brk;
}

void KeyboardDriver::OnDisable() {
    Input& in = platform().input;
    if (steer_.driving) in.SetAxis("Horizontal", 0);
    if (pedal_.driving) in.SetAxis("Vertical", 0);
    steer_ = {};
    pedal_ = {};
    if (VehsMonitor* vm = vehsMonitor.get()) {
        if (accHeld_) vm->isAcc = false;
        if (brkHeld_) vm->isBrk = false;
    }
    accHeld_ = brkHeld_ = false;
}

void KeyboardDriver::OnCloned(const CloneMap& m) {
    m.fix(vehsMonitor);
}

}  // namespace tv
