#include "platform/input.h"

namespace tv {

VirtualAxis& Input::axis(std::string_view name) {
    auto it = axes_.find(name);
    if (it == axes_.end())
        it = axes_.emplace(std::string(name), std::make_unique<VirtualAxis>(std::string(name))).first;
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

}  // namespace tv
