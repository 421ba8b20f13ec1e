#pragma once
// A self-contained drive for simple templates: finds its wheels, steers the front ones every
// frame and pushes the body with a direct acceleration and a speed cap.
#include <vector>

#include "platform/scene.h"
#include "vehicles/CarTypes.h"

namespace tv {

class Rigidbody;
class TrackerShadow;
class WheelCollider;

class RearWheelDrive : public ComponentT<RearWheelDrive> {
  public:
    std::vector<Ref<WheelCollider>> wheels;  // hierarchy order; 0..3 are driven
    float maxAngle = 30;                     // degrees at full axis
    float maxTorque = 300;                   // kept for the scene; unused
    Ref<GameObject> wheelShape;              // optional visible wheel model
    Ref<Rigidbody> m_Rigidbody;
    float m_CurrentTorque = 0;  // nothing raises it
    CarDriveType m_CarDriveType = CarDriveType::FourWheelDrive;
    SpeedType m_SpeedType = SpeedType::MPH;
    float m_FullTorqueOverAllWheels = 0;  // unused by the drive; the run's time limit reads it
    float m_Topspeed = 200;
    float m_BrakeTorque = 0;
    float m_ReverseTorque = 0;
    float m_Downforce = 100;
    float accelerationSpeed = 1;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCloned(const CloneMap& m) override;

    void Move(float steering, float accel, float footbrake);
    float CurrentSpeed() const;  // mph
    void AddDownForce();
    float AccelInput() const { return accelInput_; }
    float BrakeInput() const { return brakeInput_; }

  private:
    void ApplyDrive(float accel, float footbrake);
    void CapSpeed();
    float accelInput_ = 0, brakeInput_ = 0;
    Ref<TrackerShadow> shadow_;  // records the speed; spins the wheel models in replays
};

}  // namespace tv
