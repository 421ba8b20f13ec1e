#pragma once
// The path recorder: stores the vehicle's pose every physics step while it is driven and
// plays the recording back, one sample per step, at every later trip start.
#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace tv {

class Animator;
class Rigidbody;

// A trailer's sample in 12 bytes: its position in millimetres from the towing vehicle's sample
// of the same step, and its rotation as the three smallest quaternion components.
struct TrailerOffset {
    std::int16_t mm[3] = {0, 0, 0};
};
struct PackedRotation {
    std::uint16_t bits[3] = {0, 0, 0};
};

class TrackerShadow : public ComponentT<TrackerShadow> {
  public:
    static constexpr float kLift = 0.01f;  // replays sit this much higher than driven

    bool lost = false;        // run lost: frozen
    bool record = false;      // driven and recorded
    bool playRecord = false;  // replaying
    std::int32_t timer = 0;   // sample index
    float counter = 0;        // seconds towards the next index advance
    std::int32_t speed = 0;   // km/h, written by the driver control
    std::vector<Ref<Animator>> wheelsAnim;
    std::vector<Quat> storedRot;
    std::vector<Vec3> storedPos;
    std::vector<std::int32_t> storedspeed;
    bool mute = false;
    bool noControl = false;  // trip finished: no input, no events
    Ref<GameObject> activeLocator;
    Ref<GameObject> passivLocator;
    bool trailer = false;
    Ref<Rigidbody> trailerBody;
    std::vector<PackedRotation> storedRotTrailer;
    std::vector<TrailerOffset> storedPosTrailer;  // from storedPos of the same index

    void Awake() override;
    void FixedUpdate() override;
    void OnCloned(const CloneMap& m) override;

    // Restarts the replay from the first sample.
    void Resetimer();

    // Wheel-animation playback speed for a recorded speed in km/h.
    static float wheelSpeedFor(std::int32_t kmh);

    // What the recording holds in memory, slack included.
    std::size_t recordingBytes() const;

    // The trailer's recorded pose at sample i (i below both trailer lists' sizes).
    Vec3 trailerPosAt(std::size_t i) const;
    Quat trailerRotAt(std::size_t i) const;

    // Rotations to 48 bits and back: within 1e-4 of the original, whatever it is.
    static PackedRotation packRotation(const Quat& q);
    static Quat unpackRotation(const PackedRotation& p);
    // Offsets beyond +-32.767 m per axis are clamped.
    static TrailerOffset packOffset(const Vec3& d);
    static Vec3 unpackOffset(const TrailerOffset& o);

  private:
    void placeAt(std::size_t i);
    void placeTrailerAt(std::size_t i);
    void stopWheels();
    void trim();

    bool recorded_ = false;  // recording since the last trim
    // How many of wheelsAnim play as one group (they always turn together).
    std::size_t groupedWheels_ = 0;
    bool wheelsOn_ = false;  // enabled by the replay at wheelsSpeed_
    float wheelsSpeed_ = 0;
};

}  // namespace tv
