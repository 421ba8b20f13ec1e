#pragma once
// A driver with a person's limits, as a measure of what a player can do: it presses the keys
// of the binding table (on or off, nothing in between), what it presses answers what it saw a
// reaction time earlier, and it steers at a point of the route ahead instead of planning a
// lane-exact line. It knows the way (the route along the streets, as the minimap shows it),
// sees the other vehicles only where they are and how they move, slows for corners it sees
// coming and for vehicles in its way, goes round what stands in it (parked vehicles, road
// works, pipe shafts), and backs up when it is stuck.
#include <deque>
#include <memory>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace tv {

class AutopilotRoutes;
class VehsMonitor;

struct KeyboardPilotSettings {
    float reaction = 0.25f;     // (s) from seeing to pressing
    float cruise = 55;          // (km/h) on a straight
    float heavyCruise = 42;     // (km/h)
    float lateralAccel = 3.0f;  // (m/s^2) taken in corners
    float brakeDecel = 3.5f;    // (m/s^2) counted on when slowing for what comes
    float stopDecel = 7;        // (m/s^2) counted on when stopping for a vehicle that would meet it
    float cornerMin = 18;       // (km/h) never slower than this for a corner
    float lookMin = 5;          // (m) the aim point ahead at a standstill
    float lookPerSpeed = 0.55f;   // (s) added per m/s
    float lookMax = 16;           // (m)
    float steerOn = 5;            // (deg) off the aim before a key goes down
    float steerOff = 1.5f;        // (deg) and back within this before it comes up
    float speedBand = 3;          // (km/h) under the wanted speed before Up goes down
    float brakeBand = 7;          // (km/h) over it before Down (the brake) goes down
    float watch = 40;             // (m) other vehicles nearer than this are watched
    float foresee = 2.0f;         // (s) their motion is carried on this far
    float selfPredict = 1.0f;     // (s) its own way: carried on as it turns now, onto the route
    float margin = 0.8f;          // (m) kept round the other vehicles
    float stuckAfter = 1.6f;      // (s) not moving with Up down: back up
    float reverseFor = 1.4f;      // (s)
    float roundLook = 2.5f;       // (s) how far ahead, in time, something standing is seen
    float roundLookMax = 30;      // (m)
    float roundSide = 3.6f;       // (m) to the side of the route, going round it ...
    float roundSideFar = 5.0f;    // (m) ... or further when that side is taken
    float headOnSide = 2.2f;      // (m) to the right, out of the way of one coming head on ...
    float headOnTime = 2.5f;      // (s) ... that near
    float followWatch = 45;       // (m) a vehicle ahead going the same way, this near ...
    float followReaction = 0.5f;  // (s) ... is followed so far back that this reaction
    float followBrake = 0.85f;    // and this share of the stopping brakes stop short of it
    float offRoute = 10;          // (m) farther than this from the route: look at the map again
    // The clock on the screen: the average speed still needed, times this, is the least
    // cruise, up to the hurried cruise; so much time is kept in hand.
    float hurryFactor = 2.5f;
    float hurryCruise = 66;       // (km/h)
    float hurryHeavyCruise = 48;  // (km/h)
    float hurryMargin = 4;        // (s)
    float hurryCorner = 4;        // (km/h) on the least corner speed, short of time even so
    float hurryBrake = 1.5f;      // (m/s^2) on the braking counted on, likewise
    // A trip tried again after a loss is not driven the same way again, as a person would
    // not: the others are given more room, and a standing vehicle is gone round the other
    // way first.
    float retryMargin = 0.3f;  // (m) added round the others per earlier try, up to twice
    // It remembers a try before lost on time (the lose screen says why) and drives faster.
    float retryHurry = 8;  // (km/h) on the cruise
};

class KeyboardPilot : public ComponentT<KeyboardPilot> {
  public:
    Ref<VehsMonitor> run;
    std::shared_ptr<const AutopilotRoutes> routes;
    KeyboardPilotSettings settings;

    // The keys it holds down now.
    struct Keys {
        bool up = false, down = false, left = false, right = false;
        bool operator==(const Keys&) const = default;
    };

    void FixedUpdate() override;
    void OnDisable() override;

    struct GroundBox;

    const Keys& pressed() const { return pressed_; }
    const std::vector<Vec3>& route() const { return route_; }
    float progress() const { return progress_; }  // (m) along the route
    float routeLength() const { return along_.empty() ? 0.0f : along_.back(); }
    float wanted() const { return want_; }  // (km/h) the speed it aims for
    int replans() const { return replans_; }
    int tries() const { return tries_; }             // of this trip, counting this one
    bool lostOnTime() const { return lostOnTime_; }  // the try before this one ran out of time
    int reversals() const { return reversals_; }

  private:
    struct Seen {
        Ref<GameObject> object;
        Vec3 pos{0}, vel{0};
        float radius = 2;
        bool fresh = false;
    };
    void beginTrip(GameObject& veh);
    void plan(const GameObject& veh);
    Keys decide(GameObject& veh, float dt);
    void look(const GameObject& veh, float dt);
    // When (s) a moving vehicle comes within reach if the driver goes on at `speed` (0:
    // brakes to a stop) along the route shifted `offset` metres to the right; a large number
    // when none does within the foresight.
    float conflict(float speed, float offset) const;
    // How far along the route (m) the first standing vehicle is that the route shifted by
    // `offset` runs into within `len` metres; a large number when none.
    float standingAhead(float offset, float len) const;
    // What stands still within `within` metres: parked vehicles and the city's hazards.
    std::vector<GroundBox> standing(float within) const;
    // (m/s) the most that keeps stopping distance behind a vehicle ahead going the same way.
    float followSpeed() const;
    // The point it steers at, `offset` metres right of the route.
    Vec3 aimPoint(float offset) const;
    // Whether the way the car swings towards its aim point misses everything standing.
    bool clearTo(const Vec3& aim) const;
    void press(const Keys& k);
    Key keyFor(DriveAction a) const;

    Vec3 pointAt(float s, Vec3* dir = nullptr) const;
    float project(const Vec3& p, float from, float ahead) const;

    Ref<GameObject> vehicle_;
    Vec3 goal_{0};
    bool small_ = true;
    float halfLength_ = 2.2f, halfWidth_ = 0.9f;
    std::vector<Vec3> route_;
    std::vector<float> along_;
    float progress_ = 0;
    Vec3 pos_{0}, fwd_{0, 0, 1};
    float speed_ = 0;  // (m/s) forward
    float want_ = 0;
    float offset_ = 0, offsetUntil_ = 0;  // (m) going round something standing, until there
    float lastYaw_ = 0, yawRate_ = 0;
    std::vector<Seen> seen_;
    std::vector<Ref<GameObject>> hazards_;
    struct Pending {
        double at;
        Keys keys;
    };
    std::deque<Pending> queue_;
    Keys pressed_, intent_;
    float stillFor_ = 0, reverseLeft_ = 0, sincePlan_ = 0;
    bool reverseRight_ = false;
    int replans_ = 0, reversals_ = 0;
    bool holding_ = false;  // keys are down that must be let go
    // The trip before, to know a trip tried again.
    Vec3 lastStart_{1e9f};
    int lastReplays_ = 0;
    int tries_ = 1;
    // How the try before ended, seen on the screen.
    bool lossSeen_ = false, lostOnTime_ = false;
    float cruise_ = 55;    // (km/h) without hurry
    float margin_ = 0.8f;  // (m) round the others, this try
};

}  // namespace tv
