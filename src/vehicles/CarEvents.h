#pragma once
// Turns the vehicle body's contacts and triggers into game events: the finish, crashes and
// hazards that lose the run, close calls, and the bump sound of ordinary impacts.
#include "gameplay/run_state.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace tv {

class Collider;
class ParticleSystem;
class Rigidbody;
class TrackerShadow;
struct Collision;

class CarEvents : public ComponentT<CarEvents> {
  public:
    struct Constants {
        static constexpr const char* poolDeaths = "poolDeaths";
        static constexpr const char* pipeDeaths = "pipeDeaths";
        static constexpr const char* crashDeaths = "crashDeaths";
        static constexpr const char* fuelDeaths = "fuelDeaths";
        static constexpr const char* gasDeaths = "gasDeaths";
        static constexpr const char* closeCallEvents = "closeCallEvents";
    };
    static constexpr float kBumpSpeed = 10;       // km/h; slower impacts are silent
    static constexpr float kCloseCallSpeed = 15;  // km/h; slower passes score nothing
    static constexpr int kCloseCallPoints = 25;
    static constexpr int kCrashPoints = 50;
    static constexpr float kHazardPointShare = 0.15f;

    Ref<TrackerShadow> trackerShadow;
    Ref<RunEvents> vehsMonitor;  // the run it drives in
    Ref<ParticleSystem> explosion;
    Ref<Rigidbody> m_rigidbody;
    float currentSpeed = 0;  // km/h, written by the driver control
    float maxtorque = 0;     // full motor torque, copied by the driver control
    bool stopEmit = false;
    bool check = false;  // the finish was reached
    bool loud = false;
    float timerO = 0;  // run timer at the crash or hazard
    // A van, truck or bus, as its description says: more time per trip, its own camera set
    // and arrow offsets, and never drawn for a small spawn point.
    bool heavy = false;

    void Awake() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnCloned(const CloneMap& m) override;

    // Shared with the trailer.
    void arriveAtFinish();
    void playBump(float divisor);
    void explodeAt(const Vec3& p);
    // Where a trigger hazard explodes: 15 % of the way from the collider's point closest to
    // the vehicle towards its bounds' centre.
    Vec3 hazardPoint(Collider& trigger) const;
    // Counts one event under key up to 105; the first unlocks, every one advances.
    void countEvent(const char* key, int number);
    // Spawned, but the run controller has not started its trip yet.
    bool awaitingTrip() const;

  private:
    void lossSteps(const Vec3& p, const char* key, int number);
};

}  // namespace tv
