#pragma once
// Retunes every wheel's spring each frame from the mass the wheel carries, so one natural
// frequency and damping ratio fit every vehicle size.
#include <vector>

#include "platform/scene.h"

namespace tv {

class Rigidbody;
class WheelCollider;

class EasySuspension : public ComponentT<EasySuspension> {
  public:
    float naturalFrequency = 10;
    float dampingRatio = 0.8f;
    float forceShift = 0.03f;  // m below the centre-of-mass height
    bool setSuspensionDistance = true;

    void Update() override;
    void OnCloned(const CloneMap&) override {
        wheels_.clear();
        body_ = nullptr;
    }

  private:
    // The wheels never change after creation; looked up once.
    std::vector<Ref<WheelCollider>> wheels_;
    bool looked_ = false;
    Ref<Rigidbody> body_;  // found again only while there is none
};

}  // namespace tv
