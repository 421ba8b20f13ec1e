// The Controls screen opens over the options screen and goes back to it.
#include "shell/GameMonitor.h"

namespace tv {

void GameMonitor::displayControls() {
    click();
    if (GameObject* o = optionsMenu.get()) o->SetActive(false);
    if (GameObject* c = controlsMenu.get()) c->SetActive(true);
}

void GameMonitor::endControls() {
    click();
    if (GameObject* c = controlsMenu.get()) c->SetActive(false);
    if (GameObject* o = optionsMenu.get()) o->SetActive(true);
}

}  // namespace tv
