#pragma once
// The Controls screen: each driving action with its two keys and its pad input, one button a
// place. Pressing a place listens for the next key (or pad button, stick or trigger for the
// pad place) and rebinds it there; an input another place holds is swapped, one the menus need
// is refused, and the line under the table says which. Escape or B stops listening. Every
// change is kept with the settings at once.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class ControlsScreen : public ComponentT<ControlsScreen> {
  public:
    struct Place {
        DriveAction action;
        BindSlot slot;
        Ref<Button> button;
        Ref<Text> caption;
    };
    std::vector<Place> places;
    Ref<Text> status;

    // The place's button was pressed: listen for its new input.
    void listen(std::size_t place);
    void cancel();
    void restoreDefaults();
    // While it listens (and on the frame it stops) the keys are its, not the menus'.
    bool hasKeys() const;
    bool listening() const { return listening_.has_value(); }
    // The places' captions from the binding table.
    void refresh();

    void OnEnable() override;
    void OnDisable() override { cancel(); }
    void Update() override;
    void OnCloned(const CloneMap& m) override;

  private:
    void finish(const Binding& input);
    std::optional<std::size_t> listening_;
    std::int64_t listenFrame_ = -1, stopFrame_ = -1;
    bool padWas_[static_cast<int>(PadButton::Count)] = {};
    float axisRest_[static_cast<int>(PadAxis::Count)] = {};
    std::optional<Color> faceColor_;
    PadStyle shownStyle_ = PadStyle::Standard;
};

}  // namespace tv
