#pragma once
// The driven vehicle's speed on the in-run display, in km/h: a player needs it to know
// whether the keys will still turn the next corner (about 20 km/h) or not (35 and more).
#include <string>

#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class VehsMonitor;

class SpeedReadout : public ComponentT<SpeedReadout> {
  public:
    Ref<VehsMonitor> run;  // its active vehicle is the one read
    Ref<Text> label;       // the number alone; the unit is a label of its own

    // Whole km/h, as the label shows them; "0" below half a km/h.
    static std::string textFor(float kmh);

    void OnEnable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
