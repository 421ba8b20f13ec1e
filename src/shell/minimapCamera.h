#pragma once
// Minimap camera: closes a share of the distance to the active vehicle every frame, stays
// over the city and turns with the main view.
#include "gameplay/run_shell.h"
#include "platform/scene.h"

namespace tv {

class minimapCamera : public ComponentT<minimapCamera, RunMap> {
  public:
    Ref<GameObject> target;  // set by the run controller at every trip start
    float m_speed = 0.1f;    // share of the remaining distance per frame
    float minX = -476.5f, maxX = 140.5f;
    float minZ = -215.0f, maxZ = 100.0f;
    static constexpr float kHeight = 86.0f;
    // The map turns with this camera: up on the map is where the main view looks, so a
    // turn on the map is the same turn on the screen. Unset, the map keeps north up.
    Ref<GameObject> turnWith;

    void Start() override;
    void Update() override;
    void follow(GameObject* vehicle) override { target = vehicle; }
};

}  // namespace tv
