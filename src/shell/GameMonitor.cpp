#include "shell/GameMonitor.h"

namespace tv {

void GameMonitor::OnCloned(const CloneMap& m) {
    // The shell is never cloned; nothing to remap.
    (void)m;
}

void GameMonitor::click() {
    if (auto* s = buttonClick.get()) s->Play();
}

}  // namespace tv

namespace tv {
void GameMonitor::Awake() {}
void GameMonitor::Start() {}
void GameMonitor::Update() {}
}  // namespace tv
