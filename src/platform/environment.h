#pragma once
// The look of the world around the meshes: sun, ambient light, fog and sky.
//
// A scene sets it with Environment components, so it switches day and night by showing one
// light group and hiding another: the renderer uses the active, enabled Environment with the
// highest priority (the last in scene order on a tie), or the defaults when there is none.
// An active directional Light, when there is one, stands in for the sun (the brightest).
#include "platform/render.h"

namespace tv {

struct EnvironmentSettings {
    Color sunColor{1.0f, 0.96f, 0.88f, 1};
    float sunIntensity = 1.0f;
    Vec3 sunDir = glm::normalize(Vec3(-0.35f, -0.8f, 0.45f));  // the way the light travels
    Color ambient{0.42f, 0.45f, 0.52f, 1};
    Color skyColor{0.38f, 0.6f, 0.88f, 1};  // straight up
    Color fogColor{0.72f, 0.8f, 0.88f, 1};  // at the horizon and far away
    float fogDensity = 0.0025f;             // exponential-squared, per unit
};

class Environment : public ComponentT<Environment>, public EnvironmentSettings {
  public:
    int priority = 0;

    // What the renderer uses for this scene.
    static EnvironmentSettings current(const Scene& scene);
};

}  // namespace tv
