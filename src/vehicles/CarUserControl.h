#pragma once
// The driver of a vehicle: reads the virtual axes and the pedal flags (fed from the vehicle's
// DriverSeat) each physics step,
// drives CarController, picks drag and wheel braking, handles dirt and skids, and hands
// the speed to the path recorder and the events component.
#include "platform/scene.h"

namespace tv {

class AudioSource;
class CarAudio;
class CarController;
class CarEvents;
class DriverSeat;
class RunEvents;
class TrackerShadow;

class CarUserControl : public ComponentT<CarUserControl> {
  public:
    Ref<CarController> m_Car;
    Ref<AudioSource> skidAudio;
    Ref<CarAudio> carAudio;
    Ref<TrackerShadow> trackershadow;
    Ref<CarEvents> carEvents;
    bool remain = false;         // a forced skid is being held
    int dirted = 0;              // dirt level
    Ref<RunEvents> vehsMonitor;  // the pedal flags and the loss
    Ref<DriverSeat> seat;        // the vehicle's driver input; it feeds the axes read below

    void Awake() override;
    void FixedUpdate() override;
    void OnCloned(const CloneMap& m) override;

    // Ends wheel i's skid mark and the skid sound.
    void EndTrail(int i);
};

}  // namespace tv
