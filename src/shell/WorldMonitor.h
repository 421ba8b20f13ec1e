#pragma once
// Ambience of a run: day and night by counted trip starts, rain on some nights, clouds under
// the top-down camera at night.
#include "platform/audio.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace tv {

class VehsMonitor;
class CameraMonitor;

class WorldMonitor : public ComponentT<WorldMonitor> {
  public:
    Ref<VehsMonitor> vehsMonitor;  // cycle (trip starts) and lose
    bool night = false;
    Ref<GameObject> worldLight;
    Ref<GameObject> nightlights;
    Ref<GameObject> rain;
    Ref<GameObject> Clouds;
    Ref<GameObject> daySoil;
    Ref<GameObject> nightSoil;
    Ref<AudioSource> rainSound;
    Ref<CameraMonitor> cameraMonitor;
    Ref<GameObject> Camera;       // the rig's object, found when enabled
    Ref<GameObject> rainLocator;  // first child of Camera
    int rdm = 0;                  // cycle value at which this day or night ends
    Ref<GameObject> menuLights;
    Random random{0}, random2{0};

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnCloned(const CloneMap& m) override;

  private:
    // `night` and the run state's copy the vehicles read.
    void setNight(bool on);
};

}  // namespace tv
