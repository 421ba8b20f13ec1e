#include "shell/QualityAdaption.h"

#include <limits>
#include <sstream>

#include "platform/log.h"
#include "platform/platform.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {
std::string num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
}  // namespace

void QualityAdaption::OnEnable() {
    StartCoroutine(AdaptQuality());
    stability = 0;
}

void QualityAdaption::Update() {
    // A paused frame lasts no game time: its rate is infinite, and the mean then stops
    // being a number, which the step below counts as calm.
    float d = scene().time().deltaTime;
    UpdateCumulativeAverageFPS(d > 0 ? 1.0f / d : std::numeric_limits<float>::infinity());
}

float QualityAdaption::UpdateCumulativeAverageFPS(float newFPS) {
    ++numberOfDataPoints;
    currentAverageFps += (newFPS - currentAverageFps) / static_cast<float>(numberOfDataPoints);
    return currentAverageFps;
}

Routine QualityAdaption::AdaptQuality() {
    while (enabled()) {
        co_await WaitSeconds{TimeIntervalToAdaptQualitySettings};
        Platform& pf = platform();
        QualitySettings& q = pf.quality;
        const bool dev = pf.devBuild;
        auto show = [&] {
            if (GameMonitor* gm = gameMonitor.get()) gm->showQualityQuietly(q.GetQualityLevel());
        };
        if (dev) Log::info("Current Average Framerate is: " + num(currentAverageFps));

        const int levelBefore = q.GetQualityLevel();
        // At the top or the bottom nothing moves, and nothing is logged as moving.
        const auto moved = [&] { return q.GetQualityLevel() != levelBefore; };
        if (currentAverageFps < LowerFPSThreshold) {
            q.DecreaseLevel();
            show();
            stability -= 1;
            if (!lastMovementWasDown) flickering += 1;
            lastMovementWasDown = true;
            if (dev && moved()) Log::info("Reducing Quality Level, now " + q.current().name);
            if (flickering >= 2) {
                if (dev)
                    Log::info("Flickering detected, staying at " + q.current().name +
                              " to stabilise.");
                setEnabled(false);
            }
        } else if (currentAverageFps > UpperFPSThreshold) {
            q.IncreaseLevel();
            show();
            stability -= 1;
            if (lastMovementWasDown) flickering += 1;
            lastMovementWasDown = false;
            if (dev && moved()) Log::info("Increasing Quality Level, now " + q.current().name);
        } else {
            // Inside the band, both ends included, or not a number.
            stability += 1;
        }

        if (stability > 3) {
            if (dev) Log::info("Framerate is stable now, removing automatic adaptation.");
            setEnabled(false);
        }
        numberOfDataPoints = 0;
        currentAverageFps = 0;
    }
}

}  // namespace tv
