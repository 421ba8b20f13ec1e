#include "vehicles/AxisTouchButton.h"

#include "gameplay/run_state.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "vehicles/DriverSeat.h"

namespace tv {

void AxisTouchButton::OnEnable() {
    // Two buttons share an axis: the first one enabled creates it, the second reuses it.
    m_Axis = &platform().input.axis(axisName);
    FindPairedButton();
}

void AxisTouchButton::OnDisable() {
    platform().input.UnRegisterVirtualAxis(axisName);
    m_Axis = nullptr;
}

void AxisTouchButton::FindPairedButton() {
    for (auto* b : scene().FindObjectsOfType<AxisTouchButton>())
        if (b != this && b->axisName == axisName) m_PairedWith = b;
}

VirtualAxis* AxisTouchButton::liveAxis() {
    // The paired button removes the axis when it is disabled, which frees the object we were
    // given; only the axis registered under our name now is safe to write.
    Input& in = platform().input;
    m_Axis = in.AxisExists(axisName) ? &in.axis(axisName) : nullptr;
    return m_Axis;
}

void AxisTouchButton::Update() {
    if (isPressed != 1 && isPressed != 2) return;
    VirtualAxis* ax = liveAxis();
    if (!ax) return;
    const float target = isPressed == 1 ? axisValue : 0.0f;
    ax->Update(moveTowards(ax->GetValue(), target, responseSpeed * scene().time().deltaTime));
}

void AxisTouchButton::OnPointerDown() {
    if (!m_PairedWith) FindPairedButton();
    // A finger on a button takes the wheel from the keys (not from the autopilot).
    if (DriverSeat* seat = DriverSeat::driven(vehsMonitor.get())) seat->take(DriverWriter::Buttons);
    if (acc || rev) {
        if (RunEvents* vm = vehsMonitor.get()) {
            if (acc)
                vm->isAcc = true;
            else
                vm->isBrk = true;
        } else {
            Log::warning("AxisTouchButton " + name() + ": no run controller for the pedal flag");
        }
    }
    isPressed = 1;
    if (AxisTouchButton* p = m_PairedWith.get()) p->isPressed = 0;
}

void AxisTouchButton::OnPointerUp() {
    isPressed = 2;
    if (RunEvents* vm = vehsMonitor.get()) {
        if (acc)
            vm->isAcc = false;
        else if (rev)
            vm->isBrk = false;
    }
}

void AxisTouchButton::OnCloned(const CloneMap& m) {
    m.fix(m_PairedWith);
    m.fix(vehsMonitor);
    m_Axis = nullptr;
}

}  // namespace tv
