#include "shell/StartButtonLook.h"

#include "shell/GameMonitor.h"

namespace tv {

void StartButtonLook::Update() {
    GameMonitor* gm = gameMonitor.get();
    Image* face = image.get();
    if (!gm || !face) return;
    // The shell decides each frame whether the page on show may start; follow it.
    face->color = gm->canStart ? open : closed;
}

void StartButtonLook::OnCloned(const CloneMap& m) {
    m.fix(gameMonitor);
    m.fix(image);
}

}  // namespace tv
