#pragma once
// Turns a vehicle that has lain on its side or roof for a while back onto its wheels.
#include "platform/scene.h"

namespace tv {

class Rigidbody;

class CarSelfRighting : public ComponentT<CarSelfRighting> {
  public:
    float m_WaitTime = 3;           // s
    float m_VelocityThreshold = 1;  // m/s
    double m_LastOkTime = 0;        // game time of the last upright or moving moment
    Ref<Rigidbody> m_Rigidbody;

    void Start() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

    void RightCar();
};

}  // namespace tv
