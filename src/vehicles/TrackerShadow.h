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
    std::vector<Quat> storedRotTrailer;
    std::vector<Vec3> storedPosTrailer;

    void Awake() override;
    void FixedUpdate() override;
    void OnCloned(const CloneMap& m) override;

    // Restarts the replay from the first sample.
    void Resetimer();

    // Wheel-animation playback speed for a recorded speed in km/h.
    static float wheelSpeedFor(std::int32_t kmh);

  private:
    void placeAt(std::size_t i);
    void placeTrailerAt(std::size_t i);
    void stopWheels();
};

}  // namespace tv
