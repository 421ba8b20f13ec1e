/*
 * Enabling starts the linked source, and an empty reference stays silent.
 */
#include "shell/notifSound.h"

namespace tv {

void notifSound::OnEnable() {
    if (AudioSource* s = sound.get()) s->Play();
}

void notifSound::OnCloned(const CloneMap& m) {
    m.fix(sound);
}

}  // namespace tv
