#pragma once
// Keyboard and game pad as a second set of driving buttons: arrows or WASD steer and
// throttle, Space reverses. They move the same virtual axes as the on-screen buttons, at the
// same speed, and raise and lower the same pedal flags, but only on their own presses, so a
// held on-screen button is never overridden by an idle keyboard. Where the desktop's own
// KeyboardAxes already ramps the axes, only the pedal flags are set here.
#include "platform/scene.h"

namespace tv {

class VehsMonitor;

class KeyboardDriver : public ComponentT<KeyboardDriver> {
  public:
    Ref<VehsMonitor> vehsMonitor;  // pedal flags
    float responseSpeed = 3;       // axis units per second, as the on-screen buttons
    float padDeadZone = 0.15f;

    void Update() override;
    void OnDisable() override;
    void OnCloned(const CloneMap& m) override;

  private:
    struct AxisState {
        bool driving = false;  // this driver moved the axis and has not brought it back yet
    };
    void driveAxis(const char* name, float target, bool held, AxisState& st, float dt);
    AxisState steer_, pedal_;
    bool accHeld_ = false, brkHeld_ = false;
};

}  // namespace tv
