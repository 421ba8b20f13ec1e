#pragma once
// Development commands for scripted runs (--dev). A teleport sets the pose and velocity of
// the driven vehicle's body; the next physics step's triggers and contacts then do what they
// would have done had it been driven there. Each returns false with the reason, changing
// nothing, when the game has nothing to apply it to (no trip under way, no such hazard).
#include <string>
#include <string_view>

namespace tv {

class Scene;

namespace dev {

// Gap left between the vehicle's front and what it is set to drive into (m).
constexpr float kApproachGap = 0.3f;
// Speed into a solid hazard (gas tanks, fuel pumps), km/h.
constexpr float kHazardApproachSpeed = 15;

// The active vehicle (VehsMonitor::currentActveh) onto its finish trigger, at rest.
bool teleportToFinish(Scene& scene, std::string& why);
// Into the hazard with that tag nearest the vehicle: inside a trigger (pools, death traps),
// on a flat one (slow traps), or in front of a solid one, moving into it.
bool teleportToHazard(Scene& scene, std::string_view tag, std::string& why);
// Just behind the earlier vehicle of the run nearest the active one, on its heading, closing
// on it at kmh.
bool teleportBehindVehicle(Scene& scene, float kmh, std::string& why);
// The trip's time left (VehsMonitor::timer), in seconds.
bool setTripTime(Scene& scene, float seconds, std::string& why);

}  // namespace dev
}  // namespace tv
