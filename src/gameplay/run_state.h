#pragma once
// The little of a run's state that vehicles and effects read: the pause, the start hold, and
// day or night.
// It belongs to the scene, so two scenes in one process (tests, benchmarks, the gallery)
// never see each other's run.
#include <optional>

#include "platform/scene.h"

namespace tv {

class RunState : public SceneSystem {
  public:
    bool paused = false;    // the pause menu is up: the run stands still
    bool coolDown = false;  // start hold: every replaying vehicle waits at its first sample
    // Night or day, as the ambience (the shell's WorldMonitor) last set it; none without one.
    std::optional<bool> night;

    // The scene's state, made on first use.
    static RunState& of(Scene& scene) {
        if (auto* s = scene.system<RunState>()) return *s;
        return *scene.emplaceSystem<RunState>();
    }
};

}  // namespace tv
