#pragma once
// A driver for the run's active vehicle: plans a route to the trip's finish, follows it by
// pure pursuit and writes the driven vehicle's DriverInput, the same controls a player's
// buttons work. It slows for turns,
// brakes or swerves for vehicles in its way and backs out when it is stuck. Long headless
// runs, the simulation benchmark and the demo all drive with it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

namespace tv {

class DriverSeat;
class Rigidbody;
class TrackerShadow;
class VehsMonitor;

// Where routes come from: the city's road graph in the game, anything in a test.
class AutopilotRoutes {
  public:
    virtual ~AutopilotRoutes() = default;
    // Polyline along the lanes from `from` (a vehicle facing `heading`) to `to`; empty when
    // there is no way. `small` vehicles may use the narrow lanes.
    virtual std::vector<Vec3> route(const Vec3& from, const Vec3& heading, const Vec3& to,
                                    bool small) const = 0;
    // The same, keeping away from the `avoid` spots where another way is not much longer.
    virtual std::vector<Vec3> route(const Vec3& from, const Vec3& heading, const Vec3& to,
                                    bool small, const std::vector<Vec3>& avoid) const {
        (void)avoid;
        return route(from, heading, to, small);
    }
};

struct AutopilotSettings {
    // Cars; heavy vehicles (vans, trucks, buses) have their own, gentler values.
    float cruiseSpeed = 90;           // (km/h) on a straight, capped by the vehicle's top speed
    float lateralAccel = 8.0f;        // (m/s^2) allowed in turns
    float brakeDecel = 6.0f;          // (m/s^2) assumed when planning to slow down
    float accel = 3.0f;               // (m/s^2) assumed when planning to speed up
    float heavyCruiseSpeed = 60;      // (km/h)
    float heavyLateralAccel = 5.5f;   // (m/s^2)
    float heavyBrakeDecel = 4.0f;     // (m/s^2)
    float heavyAccel = 1.8f;          // (m/s^2)
    float escapeSpeed = 45;           // (km/h) tried when every slower plan meets a replay
    float lookaheadMin = 3.5f;        // (m) pure-pursuit look-ahead at a standstill
    float lookaheadPerSpeed = 0.35f;  // (s) look-ahead added per m/s
    float lookaheadMax = 14;          // (m)
    // (m) how far ahead bodies the recordings do not know of are looked for
    float scanMin = 14;
    float scanMax = 30;
    float stopGap = 3.5f;         // (m) kept to a vehicle ahead when stopping behind it
    float bodyMargin = 0.45f;     // (m) added to the half width of the corridor scanned
    float sideMargin = 0.4f;      // (m) kept beside a replay's predicted box
    float endMargin = 0.5f;       // (m) kept ahead of and behind it
    float swerveAfter = 0.6f;     // (s) blocked this long before trying to go round
    float stuckAfter = 3.0f;      // (s) not moving this long while wanting to: back out
    float blockedBackOut = 4.0f;  // (s) held up this long by what stands: back out, try again
    float reverseFor = 1.4f;      // (s) of backing out
    float reverseSpeed = 2.5f;    // (m/s) backing out
    float pullOutReverse = 1.2f;  // (s) backed up before leaving a parking bay
    float offRoute = 9;           // (m) farther than this from the route: plan again
    bool narrowLanes = false;     // small vehicles may route through the narrow lanes
    // (m) vehicles that cannot turn tighter than this take right turns wide.
    float wideTurnRadius = 6.5f;
    float minTurnRadius = 4.5f;  // (m) corners are never drawn tighter
};

class Autopilot : public ComponentT<Autopilot> {
  public:
    // The run whose active vehicle is driven; the trip's finish is its spawner's.
    Ref<VehsMonitor> run;
    std::shared_ptr<const AutopilotRoutes> routes;
    AutopilotSettings settings;

    // What the driver is doing, for the log and the demo.
    enum class Mode { Idle, Drive, Wait, Swerve, Reverse };

    void FixedUpdate() override;
    void OnDisable() override;

    Mode mode() const { return mode_; }
    const std::vector<Vec3>& path() const { return path_; }
    float progress() const { return progress_; }  // (m) along the path
    float pathLength() const { return along_.empty() ? 0.0f : along_.back(); }
    float targetSpeed() const { return target_; }  // (km/h) of this step
    int replans() const { return replans_; }
    int reversals() const { return reversals_; }
    // What the wanted speed would run into, when something does.
    const GameObject* blocker() const { return blocker_.get(); }
    // The vehicle the driver was last given.
    GameObject* vehicle() const { return vehicle_.get(); }

    // The line to drive along a lane route: its junction curves replaced by arcs of
    // `radius` (m), and right turns taken `rightShift` metres further left (from and into
    // the far lanes). firstTight is set when the first corner comes too soon to be taken
    // at that radius.
    static std::vector<Vec3> drivePath(const std::vector<Vec3>& route, float radius,
                                       float rightShift, bool* firstTight = nullptr);

  private:
    struct VehicleInfo {
        float wheelBase = 2.6f;  // (m)
        float rearAxle = -1.3f;  // (m) along the body's z
        float maxSteer = 25;     // (deg) at full axis
        float topSpeed = 100;    // (km/h)
        Vec3 halfSize{0.9f, 0.7f, 2.2f};
        Vec3 centre{0, 1, 0};
        bool small = true;
        float cruise = 60, lateral = 3, decel = 4, accel = 2;  // from the settings, by size
    };
    // Every other vehicle of the run: its recording says where it will be.
    struct Box2 {
        Vec2 c, f, r;  // centre, forward, right
        float ef, er;  // half extents along f and r
    };
    struct Mover {
        Ref<TrackerShadow> shadow;
        Ref<GameObject> object;  // the vehicle, or its trailer
        bool trailer = false;
        Vec3 half{1}, centre{0};  // its box, in its own axes
        float radius = 1;         // (m) round its box in the ground plane
        // Predicted ground boxes, one per plan step: centre x, z and forward x, z.
        std::vector<Vec4> future;
        Vec2 lo{0}, hi{0};  // what the predicted centres span
        Box2 boxAt(int step) const;
    };
    // Which movers' recordings pass each ground cell, so a step looks only at the cells its
    // look-ahead reaches and not at every replay of the run.
    class MoverGrid {
      public:
        void build(const std::vector<Mover>& movers);
        // The movers that may lie within `reach` of p, in the movers' order.
        const std::vector<int>& near(const Vec3& p, float reach);

      private:
        static constexpr float kCell = 32;  // (m)
        static std::int64_t key(int x, int z);
        std::unordered_map<std::int64_t, std::vector<int>> cells_;
        std::vector<int> always_;  // nothing recorded: looked at every time
        std::vector<std::uint32_t> seen_;
        std::uint32_t stamp_ = 0;
        std::vector<int> out_;
    };
    struct Scan {
        float vehicle = 1e9f;  // (m) along the path where the first other body is
        float vehicleLength = 0;
        float wall = 1e9f;  // where the first static collider above kerb height is
    };

    void beginTrip(GameObject& veh);
    bool plan(GameObject& veh);
    // The route to the finish, or one that comes in from the far side when earlier vehicles
    // stand in the way of the near one.
    std::vector<Vec3> routeToGoal(const Vec3& from, const Vec3& heading) const;
    // Earlier vehicles whose recordings end on the route's last metres into the finish.
    int standingInTheWay(const std::vector<Vec3>& route) const;
    void measurePath();
    // One physics step of driving, in stages that hand a Step on: plan (follow the path,
    // aim at it, the speed it allows), avoid (bodies ahead, the replays, going round what
    // stands, backing out when stuck) and pedal. A stage that returns false has set the
    // controls itself and ends the step.
    struct Step {
        float dt = 0;
        Vec3 fwd{0, 0, 1};   // the nose on the ground (not unit length)
        float speed = 0;     // (m/s) over the ground, capped
        float fwdSpeed = 0;  // (m/s) along the nose, signed
        float steer = 0;     // of full lock
        float alpha = 0;     // (rad) the aim's bearing off the nose
        float want = 0;      // (m/s)
        float nose = 0;      // (m) along the path
        Scan ahead;
        float conflictAt = 1e9f;  // (m) along the path, where the wanted speed meets a replay
        const Mover* conflictWith = nullptr;
    };
    void drive(GameObject& veh, Rigidbody& body, float dt);
    bool follow(GameObject& veh, const Step& s);
    void aim(Step& s);
    bool avoid(GameObject& veh, Step& s);
    void bodiesAhead(GameObject& veh, Step& s);
    bool meetNoReplay(GameObject& veh, Step& s);
    void goRound(GameObject& veh, const Step& s);
    bool unstick(const Step& s);
    void backOut(GameObject& veh, const Step& s);
    void pedal(const Step& s);
    void release();
    void setControls(float steer, float pedal);

    // The path, by ground-plane arc length.
    Vec3 pointAt(float s, Vec3* dir = nullptr) const;
    // The path point at s moved `offset` to the right of the path.
    Vec3 shiftedAt(float s, float offset, Vec3* dir = nullptr) const;
    float project(const Vec3& p, float from, float ahead) const;
    float curveSpeed(float from, float speed) const;  // (m/s) the corners ahead allow
    // Pure pursuit: the steering angle (degrees) that brings a pose at arc length s onto the
    // path shifted by `offset`; alpha is the aim's bearing off the nose (radians).
    float pursuit(const Vec3& pos, const Vec3& fwd, float speed, float s, float offset,
                  float* alpha = nullptr) const;
    // Bodies the recordings do not know about in the corridor along the path from s0 for
    // len metres, shifted sideways by `offset` (+ to the right), and walls; looked at in
    // boxes `chunk` metres long.
    Scan scan(GameObject& veh, float s0, float len, float offset, float chunk = 3) const;

    void gatherMovers();
    void gatherStanding();
    void predictMovers(int steps, float reach);
    // When (s) the first predicted contact comes if the driver heads for speed v (m/s)
    // along the path shifted by `offset`; a large number when none comes in `steps`.
    float firstConflict(float v, float offset, int steps, float* where = nullptr,
                        const Mover** with = nullptr) const;
    // Backing straight up for `seconds` meets no replay.
    bool reverseIsClear(float seconds) const;
    static bool overlap(const Box2& a, const Box2& b);

    Ref<GameObject> vehicle_;
    VehicleInfo info_;
    std::vector<Vec3> path_;
    std::vector<float> along_;  // arc length at each path point
    std::vector<Mover> movers_;
    MoverGrid grid_;
    std::vector<const Mover*> near_;        // predicted this step
    mutable std::vector<Box2> course_;      // the driver's own, per plan step
    std::vector<const GameObject*> known_;  // the movers' objects
    std::vector<Vec3> standing_;            // where the movers' recordings end
    Ref<GameObject> blocker_;
    double tripStart_ = 0;
    Vec3 pos_{0}, vel_{0};  // this step's pose, for the plans
    float speed_ = 0;       // (m/s) forward, this step
    Vec3 goal_{0};
    Mode mode_ = Mode::Idle;
    float progress_ = 0;
    float target_ = 0;
    float obstacle_ = 1e9f;
    float offset_ = 0;          // (m) current sideways shift, + to the right
    float offsetTarget_ = 0;    // (m) the shift being steered to
    float swerveUntil_ = 0;     // (m) along the path where the shift ends
    float blockedFor_ = 0;      // (s)
    float stillFor_ = 0;        // (s)
    float reverseLeft_ = 0;     // (s)
    float sincePlan_ = 0;       // (s)
    float sinceSwerveTry_ = 0;  // (s)
    float reverseSteer_ = 0;
    int replans_ = 0;
    int reversals_ = 0;
    Ref<DriverSeat> seat_;  // the seat written last, given back at the trip's end
};

}  // namespace tv
