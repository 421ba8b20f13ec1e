#pragma once
// The little of a run's state that vehicles and effects read: the pause and the start hold.
// It belongs to the scene, so two scenes in one process (tests, benchmarks, the gallery)
// never see each other's run.
#include "platform/scene.h"

namespace tv {

class RunState : public SceneSystem {
  public:
    bool paused = false;    // the pause menu is up: the run stands still
    bool coolDown = false;  // start hold: every replaying vehicle waits at its first sample

    // The scene's state, made on first use.
    static RunState& of(Scene& scene) {
        if (auto* s = scene.system<RunState>()) return *s;
        return *scene.emplaceSystem<RunState>();
    }
};

}  // namespace tv
