#pragma once
// Minimap camera: closes a share of the distance to the active vehicle every frame and stays
// over the city.
#include "platform/scene.h"

namespace tv {

class minimapCamera : public ComponentT<minimapCamera> {
  public:
    Ref<GameObject> target;  // set by the run controller at every trip start
    float m_speed = 0.1f;    // share of the remaining distance per frame
    float minX = -476.5f, maxX = 140.5f;
    float minZ = -215.0f, maxZ = 100.0f;
    static constexpr float kHeight = 86.0f;

    void Start() override;
    void Update() override;
};

}  // namespace tv
