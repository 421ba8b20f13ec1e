#pragma once
// The vehicle templates, built from one description table: cars of several sizes first, then
// the heavy vehicles (vans, trucks, buses), which get more time per trip, their own camera
// set and arrow offsets. A built template carries the flag on its CarEvents.
//
// Layout of a built template (what the runs rely on):
//   root: tag "vehicle", Rigidbody, body collider, TrackerShadow, CarEvents, the drive
//         (CarController + CarUserControl, or RearWheelDrive), EasySuspension, CarAudio,
//         CarSelfRighting, ColorChanger, skid AudioSource
//   child 0 "Body"      visible body parts (recoloured), the wheels' objects below "Wheels"
//   child 1 "Lights"    night lights, at least one child
//   child 2 "Locators"  child 0 active-vehicle marker, child 1 finished-vehicle marker
//   child 3 "Wheels"    one object per wheel: WheelCollider, WheelEffects, mesh child
//   [child 4 "Trailer"  trailers only: own body and trailerEvent]
//   last child "Extras" cosmetic part the spawner removes when the trip ends
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "vehicles/CarTypes.h"

namespace tv {

struct VehicleDescription {
    std::string name;
    // Body and mass.
    float mass = 1200;                // kg
    Vec3 bodySize{1.8f, 1.2f, 4.2f};  // collider box, m
    float bodyLift = 0.45f;           // collider bottom above the wheel centres' plane, m
    Vec3 centreOfMass{0, -0.3f, 0};   // m_CentreOfMassOffset, body axes, m
    // Wheels: axles along z from the front; 2 wheels per axle.
    std::vector<float> axleZ{1.35f, -1.35f};  // m, front first; the first axle steers
    float track = 1.55f;                      // distance between left and right wheel centres, m
    float wheelRadius = 0.34f;                // m
    float wheelMass = 20;                     // kg
    float suspensionDistance = 0.2f;          // m
    float targetPosition = 0.5f;              // 0..1 of the travel
    float naturalFrequency = 10;              // EasySuspension, Hz-like
    float dampingRatio = 0.8f;
    float forceShift = 0.03f;       // m
    float realAcceleration = 1.0f;  // friction stiffness
    // Drive.
    CarDriveType driveType = CarDriveType::FrontWheelDrive;
    float fullTorque = 600;     // m_FullTorqueOverAllWheels, N m, > 0
    float reverseTorque = 300;  // per wheel, N m
    float brakeTorque = 1500;   // per wheel, N m
    SpeedType speedType = SpeedType::KPH;
    float topSpeed = 110;         // in speedType units
    float accelerationSpeed = 4;  // KPH: m/s^2 while throttling
    float slipLimit = 0.4f;
    float maxSteerAngle = 30;  // degrees
    float steerHelper = 0.6f;
    float tractionControl = 0.3f;
    float downforce = 100;
    float mover = 0.1f;
    float stoper = 1.0f;
    // Extras.
    bool trailer = false;
    bool simpleDrive = false;    // RearWheelDrive instead of CarController + CarUserControl
    bool loud = false;           // louder bumps
    bool heavy = false;          // a van, truck or bus (CarEvents::heavy)
    std::vector<Color> colours;  // ColorChanger choices
    float skidPersist = 8;       // seconds a left-behind skid mark lives
};

// The table, one entry per vehicle index.
const std::vector<VehicleDescription>& vehicleDescriptions();
int vehicleTemplateCount();

// Builds the template of vehicle `index` under `parent`, which should be inactive so the
// template stays asleep (with no parent, an inactive holder "Vehicle Templates" is made).
// Returns null (logged) for an index outside the table.
GameObject* buildVehicleTemplate(Scene& scene, int index, Transform* parent);
// Every template, by index.
std::vector<GameObject*> buildVehicleTemplates(Scene& scene, Transform* parent);

}  // namespace tv
