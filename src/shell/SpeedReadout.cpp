#include "shell/SpeedReadout.h"

#include <algorithm>
#include <cmath>

#include "gameplay/VehsMonitor.h"
#include "platform/physics.h"

namespace tv {

std::string SpeedReadout::textFor(float kmh) {
    if (!std::isfinite(kmh)) return "0";
    return std::to_string(static_cast<int>(std::lround(std::min(std::abs(kmh), 999.0f))));
}

void SpeedReadout::OnEnable() {
    if (Text* t = label.get()) t->text = "0";
}

void SpeedReadout::Update() {
    Text* t = label.get();
    VehsMonitor* vm = run.get();
    if (!t || !vm) return;
    // The body itself, not a driver's figure: every kind of vehicle has one, and a frozen
    // (lost) or finished vehicle reads what it really does.
    float kmh = 0;
    if (GameObject* car = vm->currentActveh.get())
        if (Rigidbody* rb = car->GetComponent<Rigidbody>())
            kmh = rb->isKinematic() ? 0 : glm::length(rb->velocity()) * 3.6f;
    t->text = textFor(kmh);
}

void SpeedReadout::OnCloned(const CloneMap& m) {
    m.fix(run);
    m.fix(label);
}

}  // namespace tv
