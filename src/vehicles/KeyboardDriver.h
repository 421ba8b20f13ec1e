#pragma once
// The keyboard and game-pad mapper: reads the binding table and writes the driven vehicle's
// DriverInput while its keys or pad are in use, so a held on-screen button is never
// overridden by an idle keyboard. Keys are on or off, so steering by key is shaped here
// (KeySteering); a stick and the triggers are proportional and go through as they are.
// With no vehicle to drive (a demo scene), the virtual axes are written directly.
#include "platform/scene.h"
#include "vehicles/DriverSeat.h"

namespace tv {

class RunEvents;

// Steering from two keys, as a person expects it: the wheels start turning at once, a held
// key builds the turn at about the same pace at any speed (so a tap corrects the line by a
// few degrees whether the car crawls or cruises, and a longer hold takes a corner), at speed
// only the lock the tyres can use is given, and the wheels come back to straight within a
// fraction of a second of release.
struct KeySteering {
    float fullLockBelow = 20;  // (km/h) full lock is given up to this speed
    float minLock = 0.1f;      // share of full lock that always remains, however fast
    // (s) from straight to the lock at fullLockBelow, where the lock turns the car fastest;
    // below and above it the ramp shortens with the turn rate the lock gives.
    float riseAtFullLock = 0.5f;
    float minRise = 0.1f;   // (s) the shortest ramp, at a standstill
    float returnRate = 10;  // (per s) back towards straight on release or reversal

    float value = 0;  // the steering, -1..1

    // The lock (0..1) a key gives at `kmh`.
    float lockAt(float kmh) const;
    // (s) from straight to that lock at `kmh`.
    float riseAt(float kmh) const;
    // One step: dir -1 left, 0 released, +1 right. Returns the new value.
    float step(int dir, float kmh, float dt);
};

class KeyboardDriver : public ComponentT<KeyboardDriver> {
  public:
    Ref<RunEvents> vehsMonitor;  // its driven vehicle's seat is written
    Ref<DriverSeat> seat;        // or this one, when set (a test rig)
    KeySteering steering;
    float pedalRise = 6;  // (per s) a throttle or reverse key's ramp to full

    void Update() override;
    void OnDisable() override;
    void OnCloned(const CloneMap& m) override;

    // The input the keys and pad give now (also when the seat is not ours).
    const DriverInput& input() const { return input_; }

  private:
    DriverSeat* target() const;
    void releaseSeat();
    DriverInput input_;
    Ref<DriverSeat> holding_;  // the seat this mapper writes now
    bool axesHeld_ = false;    // no seat: the axes are ours until centred
    bool steerHeld_ = false, pedalHeld_ = false;
    bool wasUsed_ = false;  // a key or the pad was in use last frame
    bool stickSteers_ = false;
};

}  // namespace tv
