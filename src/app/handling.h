#pragma once
// Driving every vehicle template headless on flat ground, through the same on-screen buttons
// the player presses, and tabulating how it handles against the trip time limit.
#include <memory>
#include <string>
#include <vector>

#include "content/city.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace tv {

class AxisTouchButton;
class Rigidbody;
class VehsMonitor;

// A scene to drive in: physics, a flat ground whose top is at y = 0 (or the real city), the
// run-controller root that carries the pedal flags (disabled, so no run starts), the four
// game-screen buttons and the keyboard driver.
class DriveRig {
  public:
    static constexpr float kDt = 0.02f;  // one frame, one physics step

    explicit DriveRig(Platform& platform, bool city = false);
    ~DriveRig();
    DriveRig(const DriveRig&) = delete;
    DriveRig& operator=(const DriveRig&) = delete;

    Scene& scene() { return *scene_; }
    VehsMonitor& run() { return *run_; }
    GameObject& ground() { return *ground_; }   // flat ground only
    const City& city() const { return city_; }  // the city only
    // Instantiates template `index` under the run root at pos, heading yaw degrees.
    GameObject* spawn(int index, const Vec3& pos = Vec3(0), float yawDeg = 0);

    // The buttons, as the player holds them.
    void throttle(bool on);
    void reverse(bool on);
    void steer(int dir);  // -1 left, 0 none, 1 right
    // A key, as the player holds it.
    void key(Key k, bool down) { platform_.input.setKey(k, down); }
    // Lets go of every button and key this rig presses.
    void releaseAll();
    void frames(int n);
    void seconds(float s) { frames(static_cast<int>(s / kDt + 0.5f)); }

  private:
    void hold(AxisTouchButton* b, bool on, bool& state);
    Platform& platform_;
    std::unique_ptr<Scene> scene_;
    GameObject* ground_ = nullptr;
    City city_;
    VehsMonitor* run_ = nullptr;
    Transform* templates_ = nullptr;
    AxisTouchButton *acc_ = nullptr, *rev_ = nullptr, *left_ = nullptr, *right_ = nullptr;
    bool accOn_ = false, revOn_ = false, leftOn_ = false, rightOn_ = false;
};

struct HandlingRow {
    int index = 0;
    std::string name;
    bool heavy = false;
    float zeroTo50 = -1;    // s from rest to 50 km/h at full throttle; -1 when never
    float topSpeed = 0;     // km/h, highest in 20 s of full throttle
    float stop50 = -1;      // m from 50 km/h with the reverse pedal until it stops
    float turnCircle = -1;  // m, diameter at 20 km/h on full lock
    float limit300 = 0;     // s, the run's time limit for a 300-unit trip
    float need300 = -1;     // s from rest to 300 units on a straight
    float margin = 0;       // limit300 / need300
};

// The run controller's limit for a trip of `distance` with full motor torque `maxtorque`
// (finish ahead, no bonus).
float tripTimeLimit(float distance, float maxtorque, bool heavy);

HandlingRow measureHandling(Platform& platform, int index);
std::vector<HandlingRow> measureAllHandling(Platform& platform);
std::string formatHandling(const std::vector<HandlingRow>& rows, bool csv);

// `tarvock --handling [--csv]`: prints the table; 1 when a vehicle's margin is below 1.5.
int runHandling(bool csv);

}  // namespace tv
