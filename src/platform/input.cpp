#include "platform/input.h"

#include <algorithm>

namespace tv {

VirtualAxis& Input::axis(std::string_view name) {
    auto it = axes_.find(name);
    if (it == axes_.end())
        it = axes_.emplace(std::string(name), std::make_unique<VirtualAxis>(std::string(name)))
                 .first;
    return *it->second;
}

void Input::UnRegisterVirtualAxis(std::string_view name) {
    auto it = axes_.find(name);
    if (it != axes_.end()) axes_.erase(it);
}

void Input::beginFrame() {
    pressed_.clear();
    released_.clear();
    pointers_.clear();
    wheel = 0;
}

void Input::setKey(Key k, bool down) {
    if (down) {
        if (held_.insert(k).second) pressed_.insert(k);
    } else {
        if (held_.erase(k)) released_.insert(k);
    }
}

const char* actionName(DriveAction a) {
    switch (a) {
        case DriveAction::Throttle:
            return "throttle";
        case DriveAction::Reverse:
            return "reverse";
        case DriveAction::SteerLeft:
            return "steer left";
        case DriveAction::SteerRight:
            return "steer right";
        default:
            return "?";
    }
}

Binding Binding::ofKey(DriveAction a, Key k) {
    Binding b;
    b.action = a;
    b.source = Source::Key;
    b.key = k;
    return b;
}

Binding Binding::ofAxis(DriveAction a, PadAxis ax, float direction) {
    Binding b;
    b.action = a;
    b.source = Source::PadAxis;
    b.axis = ax;
    b.direction = direction < 0 ? -1.0f : 1.0f;
    return b;
}

Binding Binding::ofButton(DriveAction a, PadButton bt) {
    Binding b;
    b.action = a;
    b.source = Source::PadButton;
    b.button = bt;
    return b;
}

std::vector<Binding> defaultBindings() {
    using A = DriveAction;
    return {
        Binding::ofKey(A::Throttle, Key::Up),
        Binding::ofKey(A::Throttle, Key::W),
        Binding::ofKey(A::Reverse, Key::Down),
        Binding::ofKey(A::Reverse, Key::S),
        Binding::ofKey(A::SteerLeft, Key::Left),
        Binding::ofKey(A::SteerLeft, Key::A),
        Binding::ofKey(A::SteerRight, Key::Right),
        Binding::ofKey(A::SteerRight, Key::D),
        Binding::ofAxis(A::SteerLeft, PadAxis::LeftX, -1),
        Binding::ofAxis(A::SteerRight, PadAxis::LeftX, 1),
        Binding::ofAxis(A::Throttle, PadAxis::TriggerRight),
        Binding::ofAxis(A::Reverse, PadAxis::TriggerLeft),
    };
}

void Input::clearPad() {
    std::fill(std::begin(padAxes_), std::end(padAxes_), 0.0f);
    std::fill(std::begin(padButtons_), std::end(padButtons_), false);
}

bool Input::ActionKey(DriveAction a) const {
    for (const Binding& b : bindings)
        if (b.action == a && b.source == Binding::Source::Key && GetKey(b.key)) return true;
    return false;
}

float Input::ActionPad(DriveAction a) const {
    float v = 0;
    for (const Binding& b : bindings) {
        if (b.action != a) continue;
        if (b.source == Binding::Source::PadAxis)
            v = std::max(v, std::clamp(pad(b.axis) * b.direction, 0.0f, 1.0f));
        else if (b.source == Binding::Source::PadButton && padButton(b.button))
            v = 1;
    }
    return v;
}

}  // namespace tv
