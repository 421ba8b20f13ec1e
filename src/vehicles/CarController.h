#pragma once
// The drive model: steering, motor torque by drive type, speed cap, down-force, traction
// control, drag braking, dirt and tyre-smoke decisions. It reads no input itself; the
// driver control (CarUserControl) calls it every physics step.
#include <limits>
#include <vector>

#include "platform/scene.h"
#include "vehicles/CarTypes.h"

namespace tv {

class Rigidbody;
class WheelCollider;
class WheelEffects;
class CarUserControl;

class CarController : public ComponentT<CarController> {
  public:
    int WheelNum = 4;  // wheels the loops visit
    CarDriveType m_CarDriveType = CarDriveType::FourWheelDrive;
    // 0 and 1 are the steered front pair, 2 and 3 the rear pair.
    std::vector<Ref<WheelCollider>> m_WheelColliders = std::vector<Ref<WheelCollider>>(4);
    std::vector<Ref<GameObject>> m_WheelMeshes = std::vector<Ref<GameObject>>(4);
    std::vector<Ref<WheelEffects>> m_WheelEffects = std::vector<Ref<WheelEffects>>(4);
    Vec3 m_CentreOfMassOffset{0};
    float m_MaximumSteerAngle = 0;  // degrees at full lock
    float m_SteerHelper = 0;        // 0: velocity never turned with the body, 1: fully
    float m_TractionControl = 0;
    float m_MaxHandbrakeTorque = 0;  // set to the largest float at start
    float m_Downforce = 100;
    float m_BrakeTorque = 0;  // per wheel at full brake (N m)
    float mover = 0.1f;       // body drag while driving normally
    float m_FullTorqueOverAllWheels = 0;
    float m_ReverseTorque = 0;  // per wheel at full foot brake (N m)
    SpeedType m_SpeedType = SpeedType::MPH;
    float m_Topspeed = 200;  // in m_SpeedType units
    float m_SlipLimit = 0;
    float stoper = 1;  // body drag while braking, divided by WheelBraker's factor
    Ref<CarUserControl> m_Car;
    float m_SteerAngle = 0;   // degrees, before blending
    float m_OldRotation = 0;  // yaw at the last steer-helper pass, degrees
    float m_CurrentTorque = 0;
    Ref<Rigidbody> m_Rigidbody;
    float accelerationSpeed = 0;  // KPH: throttle acceleration (m/s^2); MPH: coasting divisor
    float realAcceleration = 0;   // friction stiffness given to every wheel at start
    float steerSpeed = 0.2f;

    void Awake() override;
    void Start() override;
    void OnCloned(const CloneMap& m) override;

    // One drive step; inputs are clamped here.
    void Move(float steering, float accel, float footbrake, float handbrake);
    void brakeHelper(float brake);
    void WheelBraker(bool brake, float devide);
    void dirt(int i);
    void CheckForWheelSpin(float localv, bool brake);

    float CurrentSpeed() const;  // km/h
    Vec3 CurrentVelocity() const;
    float SteerSpeed() const { return steerSpeed; }
    void setSteerSpeed(float v);
    float AccelInput() const { return accelInput_; }
    float BrakeInput() const { return brakeInput_; }
    float HandbrakeInput() const { return handbrakeInput_; }

  private:
    // Valid wheel i of the loops, or null (logged once per wheel).
    WheelCollider* wheel(int i) const;
    void SteerHelper();
    void ApplyDrive(float accel, float footbrake);
    void CapSpeed();
    void AddDownForce();
    void TractionControl();
    void AdjustTorque(float forwardSlip);
    bool coastingDivisorOk() const;

    float accelInput_ = 0, brakeInput_ = 0, handbrakeInput_ = 0;
    mutable unsigned missingWarned_ = 0;
};

}  // namespace tv
