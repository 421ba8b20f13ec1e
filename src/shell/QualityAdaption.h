#pragma once
// Lowers or raises the quality level from the measured frame rate, until it settles.
#include "platform/scene.h"

namespace tv {

class GameMonitor;

class QualityAdaption : public ComponentT<QualityAdaption> {
  public:
    int numberOfDataPoints = 0;
    float currentAverageFps = 0;
    float TimeIntervalToAdaptQualitySettings = 10;  // (s of game time)
    float LowerFPSThreshold = 25;
    float UpperFPSThreshold = 40;
    int stability = 0;
    bool lastMovementWasDown = false;
    int flickering = 0;
    Ref<GameMonitor> gameMonitor;

    float UpdateCumulativeAverageFPS(float newFPS);
    Routine AdaptQuality();

    void OnEnable() override;
    void Update() override;
};

}  // namespace tv
