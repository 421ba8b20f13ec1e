#pragma once
// An on-screen steering or pedal button: drives one virtual axis towards axisValue while
// held and back to 0 after release; the throttle and reverse buttons also raise the run's
// pedal flags.
#include <string>

#include "platform/ui.h"

namespace tv {

class RunEvents;
class VirtualAxis;

class AxisTouchButton : public UIComponent<AxisTouchButton> {
  public:
    std::string axisName = "Horizontal";
    float axisValue = 1;            // -1 for left and reverse buttons
    float responseSpeed = 3;        // axis units per second
    float returnToCentreSpeed = 3;  // kept for the scene; the behaviour does not use it
    int isPressed = 0;              // 0 idle, 1 held, 2 released (returning to 0)
    Ref<AxisTouchButton> m_PairedWith;
    VirtualAxis* m_Axis = nullptr;  // owned by the input; looked up again before every use
    Ref<RunEvents> vehsMonitor;
    bool acc = false;  // throttle button: sets isAcc
    bool rev = false;  // reverse button: sets isBrk

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerDown() override;
    void OnPointerUp() override;
    void OnCloned(const CloneMap& m) override;

    void FindPairedButton();

  private:
    // The axis registered under axisName now, or null while there is none.
    VirtualAxis* liveAxis();
};

}  // namespace tv
