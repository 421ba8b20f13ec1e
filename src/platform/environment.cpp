/*
 * Goes over the scene's environments on each call and copies out the winner's settings; >= lets
 * the later of equals win.
 */
#include "platform/environment.h"

namespace tv {

EnvironmentSettings Environment::current(const Scene& scene) {
    const Environment* best = nullptr;
    for (auto* e : scene.FindObjectsOfType<Environment>())
        if (e->isActiveAndEnabled() && (!best || e->priority >= best->priority)) best = e;
    return best ? static_cast<const EnvironmentSettings&>(*best) : EnvironmentSettings{};
}

}  // namespace tv
