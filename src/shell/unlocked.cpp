/*
 * Sets one shared material on the listed renderers, skipping empty references; without an open
 * material they keep theirs.
 */
#include "shell/unlocked.h"

#include "platform/log.h"

namespace tv {

void unlocked::unlockColors() {
    if (!openMaterial) {
        Log::warning(gameObject().name() + ": unlocked has no open material");
        return;
    }
    for (auto& r : objectsChangeColor)
        if (auto* rend = r.get()) rend->setSharedMaterial(openMaterial);
}

}  // namespace tv
