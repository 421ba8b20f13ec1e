#pragma once
// Engine sound: started near the camera, stopped far away or while paused; its pitch follows
// the speed.
#include "platform/audio.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace tv {

class CarController;

class CarAudio : public ComponentT<CarAudio> {
  public:
    int engineSoundStyle = 0;  // 0 simple (pitch follows speed), 1 four-channel (left as started)
    ClipPtr highAccelClip;
    float pitchMultiplier = 1;
    float highPitchMultiplier = 0.25f;
    float lowPitchMin = 1;
    float lowPitchMax = 6;
    float maxRolloffDistance = 500;  // m
    float dopplerLevel = 1;
    float carVolume = 1;
    bool useDoppler = true;
    Ref<AudioSource> m_HighAccel;
    bool m_StartedSound = false;
    Ref<CarController> m_CarController;
    float pitchSpeed = 0.05f;  // share of the new pitch per frame
    float flatoutSpeed = 20;   // km/h per pitch unit

    void Awake() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

    void StartSound();
    void StopSound();

  private:
    Random random_;  // start offset within the clip
};

}  // namespace tv
