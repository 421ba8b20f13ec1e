#pragma once
// On a towed trailer: forwards the trailer's contacts and triggers to the towing vehicle's
// events, and freezes the trailer when the vehicle's body freezes.
#include "platform/scene.h"

namespace tv {

class CarEvents;
class Collider;
class Rigidbody;
struct Collision;

class trailerEvent : public ComponentT<trailerEvent> {
  public:
    Ref<CarEvents> carEvents;
    Ref<Rigidbody> trailerRigidbody;

    void Awake() override;
    void Update() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnTriggerEnter(Collider& other) override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
