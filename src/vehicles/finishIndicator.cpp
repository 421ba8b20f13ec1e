/*
 * Keeps its object turned towards the target, on enabling and in each update, and refreshes
 * isCloseby, which arrowIndicator reads before hiding the arrow; without a target nothing changes.
 */
#include "vehicles/finishIndicator.h"

namespace tv {

void finishIndicator::face() {
    if (auto* t = target.get()) transform().LookAt(t->transform().position(), Vec3(0, 1, 0));
}

void finishIndicator::OnEnable() {
    face();
}

void finishIndicator::Update() {
    auto* t = target.get();
    if (!t) return;
    isCloseby = glm::distance(transform().position(), t->transform().position()) < kCloseBy;
    face();
}

void finishIndicator::OnCloned(const CloneMap& m) {
    m.fix(target);
    m.fix(arrow);
}

}  // namespace tv
