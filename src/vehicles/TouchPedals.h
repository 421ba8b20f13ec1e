#pragma once
// Whether the on-screen steering and pedal buttons show. Automatic: hidden (yet there) until a
// touch or a click lands on one, then shown for the rest of the session; always: shown; hide:
// neither shown nor pressable, presses go to what lies under them. A hidden button still
// drives for a script that holds it.
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class AxisTouchButton;

class TouchPedals : public ComponentT<TouchPedals> {
  public:
    // In the options list's order.
    enum class Mode { Automatic, Always, Hidden };
    static constexpr int kModes = 3;

    std::vector<Ref<AxisTouchButton>> pedals;

    void setMode(Mode m);
    Mode mode() const { return mode_; }
    bool shown() const;

    void OnEnable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

  private:
    void apply();
    Mode mode_ = Mode::Automatic;
    bool revealed_ = false;
    bool applied_ = false;
    bool wasShown_ = true;
    // Every picture of the buttons with its colour when shown.
    std::vector<std::pair<Ref<Image>, Color>> looks_;
};

}  // namespace tv
