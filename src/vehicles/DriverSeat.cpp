/*
 * Arbitrates who drives a vehicle and moves the input between the seat and the shared axes. A
 * writer calls write, which takes the seat and stores the input; feed later pushes it out each
 * physics step. With the buttons or nobody in the seat, feed runs the other way and fills input
 * from the axes and flags.
 */
#include "vehicles/DriverSeat.h"

#include <algorithm>

#include "gameplay/run_state.h"
#include "platform/input.h"
#include "platform/platform.h"

namespace tv {

namespace {
bool person(DriverWriter w) {
    return w == DriverWriter::Keys || w == DriverWriter::Buttons;
}
}  // namespace

const char* writerName(DriverWriter w) {
    switch (w) {
        case DriverWriter::None:
            return "none";
        case DriverWriter::Keys:
            return "keys";
        case DriverWriter::Buttons:
            return "buttons";
        case DriverWriter::Autopilot:
            return "autopilot";
        case DriverWriter::Script:
            return "script";
    }
    return "?";
}

void DriverSeat::Awake() {
    if (!vehsMonitor) vehsMonitor = transform().root()->gameObject().GetComponent<RunEvents>();
}

void DriverSeat::OnCloned(const CloneMap& m) {
    m.fix(vehsMonitor);
}

bool DriverSeat::take(DriverWriter w) {
    if (w == DriverWriter::None) return false;
    if (writer_ == w) return true;
    // Refuses just one case: a person asking while a machine holds the seat. Keys can replace
    // Buttons, and Script can replace Autopilot, but Keys must wait until Autopilot releases.
    if (writer_ == DriverWriter::None || !person(w) || person(writer_)) {
        writer_ = w;
        return true;
    }
    return false;
}

bool DriverSeat::write(DriverWriter w, const DriverInput& in) {
    if (!take(w)) return false;
    input = in;
    return true;
}

void DriverSeat::release(DriverWriter w, bool centre) {
    // A writer that has already lost the seat cannot reset the new holder's input.
    if (writer_ != w || w == DriverWriter::None) return;
    input = DriverInput{};
    // Buttons leave the axes to their own ramp back to centre.
    if (centre && w != DriverWriter::Buttons) sendOut(input);
    writer_ = DriverWriter::None;
}

void DriverSeat::sendOut(const DriverInput& in) {
    Input& axes = platform().input;
    axes.SetAxis("Horizontal", std::clamp(in.steering, -1.0f, 1.0f));
    // Throttle and brake share one axis, so 0.8 and 0.3 give 0.5, and both at full cancel to 0.
    // The pedal flags still tell the two apart.
    axes.SetAxis("Vertical", std::clamp(in.vertical(), -1.0f, 1.0f));
    if (RunEvents* vm = vehsMonitor.get()) {
        vm->isAcc = in.isAcc;
        vm->isBrk = in.isBrk;
    }
}

void DriverSeat::feed() {
    if (writer_ != DriverWriter::None && writer_ != DriverWriter::Buttons) {
        // The axes are shared: a vehicle the run no longer drives keeps its hands off them.
        const RunEvents* vm = vehsMonitor.get();
        const GameObject* driven = vm ? vm->drivenVehicle() : nullptr;
        // With no run, or none of its vehicles driven, the input is still sent.
        if (!driven || driven == &gameObject()) sendOut(input);
        return;
    }
    // The buttons' axes are the input.
    Input& axes = platform().input;
    const float v = axes.GetAxis("Vertical");
    input.steering = axes.GetAxis("Horizontal");
    // Splits the signed axis into two pedals: -0.6 becomes throttle 0 and brake 0.6, so at most
    // one is above zero.
    input.throttle = std::max(v, 0.0f);
    input.brake = std::max(-v, 0.0f);
    const RunEvents* vm = vehsMonitor.get();
    input.isAcc = vm && vm->isAcc;
    input.isBrk = vm && vm->isBrk;
}

DriverSeat* DriverSeat::driven(const RunEvents* run) {
    GameObject* veh = run ? run->drivenVehicle() : nullptr;
    return veh ? veh->GetComponent<DriverSeat>() : nullptr;
}

}  // namespace tv
