/*
 * Hides the buttons by setting only the alpha of their pictures to zero, so a hidden button can
 * still notice a press. In automatic mode Update watches for the first press, and it calls apply
 * whenever the answer of shown() has changed.
 */
#include "vehicles/TouchPedals.h"

#include "vehicles/AxisTouchButton.h"

namespace tv {

void TouchPedals::setMode(Mode m) {
    mode_ = m;
    apply();
}

bool TouchPedals::shown() const {
    return mode_ == Mode::Always || (mode_ == Mode::Automatic && revealed_);
}

void TouchPedals::OnEnable() {
    apply();
}

void TouchPedals::Update() {
    if (mode_ == Mode::Automatic && !revealed_)
        for (auto& p : pedals)
            if (AxisTouchButton* b = p.get(); b && b->isPressed == 1) revealed_ = true;
    if (!applied_ || wasShown_ != shown()) apply();
}

void TouchPedals::apply() {
    // The colours are taken once, before the first fade; read again while hidden, the zero alpha
    // would be kept as the full colour.
    if (looks_.empty())
        for (auto& p : pedals)
            if (AxisTouchButton* b = p.get())
                for (Image* i : b->gameObject().GetComponentsInChildren<Image>(true))
                    looks_.emplace_back(i, i->color);
    const bool show = shown();
    for (auto& [ref, full] : looks_)
        if (Image* i = ref.get()) i->color = show ? full : Color(full.r, full.g, full.b, 0);
    // Hidden for good, they take no presses; hidden until used, they must.
    for (auto& p : pedals)
        if (AxisTouchButton* b = p.get()) {
            b->raycastTarget = mode_ != Mode::Hidden;
            if (Image* bg = b->GetComponent<Image>()) bg->raycastTarget = mode_ != Mode::Hidden;
        }
    wasShown_ = show;
    applied_ = true;
}

void TouchPedals::OnCloned(const CloneMap& m) {
    m.fix(pedals);
    looks_.clear();
    applied_ = false;
}

}  // namespace tv
