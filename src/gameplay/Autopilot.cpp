#include "gameplay/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "gameplay/VehsMonitor.h"
#include "gameplay/route_line.h"
#include "gameplay/spawner.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/wheel_collider.h"
#include "vehicles/CarController.h"
#include "vehicles/CarEvents.h"
#include "vehicles/CarTypes.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/RearWheelDrive.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kMphToKmh = 1.609344f;
constexpr float kPlanStep = 0.2f;     // (s) between the poses a speed plan is checked at
constexpr float kLaneOffset = 1.75f;  // (m) a street lane's centre from the middle of the road

Vec3 flatten(const Vec3& v) {
    return Vec3(v.x, 0, v.z);
}

float flatLength(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// To the right of a ground direction (+x right, +z forward, y up).
Vec3 rightOf(const Vec3& d) {
    const float l = flatLength(d);
    return l > 1e-6f ? Vec3(d.z / l, 0, -d.x / l) : Vec3(1, 0, 0);
}

bool partOf(const GameObject& go, const GameObject& veh) {
    return &go == &veh || go.transform().IsChildOf(veh.transform());
}

}  // namespace

// ---- the path ----

Vec3 Autopilot::pointAt(float s, Vec3* dir) const {
    if (dir) *dir = Vec3(0, 0, 1);
    if (path_.empty()) return Vec3(0);
    if (path_.size() == 1) {
        if (dir) *dir = Vec3(0, 0, 1);
        return path_.front();
    }
    // Past the end the line goes on straight, so the look-ahead never runs out.
    const std::size_t i = segmentAt(along_, s);
    const Vec3 a = path_[i], b = path_[i + 1];
    const float seg = along_[i + 1] - along_[i];
    const Vec3 d = seg > 1e-6f ? (b - a) / seg : Vec3(0, 0, 1);
    if (dir) *dir = d;
    return a + d * (s - along_[i]);
}

Vec3 Autopilot::shiftedAt(float s, float offset, Vec3* dir) const {
    Vec3 d(0, 0, 1);
    const Vec3 p = pointAt(s, &d);
    if (dir) *dir = d;
    return p + rightOf(d) * offset;
}

float Autopilot::project(const Vec3& p, float from, float ahead) const {
    if (path_.size() < 2) return 0;
    const float lo = std::max(0.0f, from - 2.0f), hi = from + ahead;
    float best = from, bestD = 1e30f;
    for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
        if (along_[i + 1] < lo) continue;
        if (along_[i] > hi) break;
        const Vec3 a = flatten(path_[i]), b = flatten(path_[i + 1]);
        const Vec3 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        float t = len2 > 0 ? glm::dot(flatten(p) - a, ab) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float s = along_[i] + t * (along_[i + 1] - along_[i]);
        if (s < lo || s > hi) continue;
        const float d = glm::length(a + ab * t - flatten(p));
        if (d < bestD) {
            bestD = d;
            best = s;
        }
    }
    return best;
}

float Autopilot::curveSpeed(float from, float speed) const {
    const float reach = std::min(std::max(30.0f, speed * speed / (2 * info_.decel) + 15), 150.0f);
    const float end = std::min(from + reach, along_.empty() ? 0.0f : along_.back());
    float best = 1e9f;
    // Curvature as the heading change across a few metres, so the kinks where a lane
    // meets its junction turn do not read as corners.
    constexpr float kHalfWindow = 2.5f;
    for (float s = from; s <= end; s += 1.0f) {
        Vec3 d0, d1;
        pointAt(s - kHalfWindow, &d0);
        pointAt(s + kHalfWindow, &d1);
        const float c = std::clamp(glm::dot(glm::normalize(flatten(d0) + Vec3(0, 1e-6f, 0)),
                                            glm::normalize(flatten(d1) + Vec3(0, 1e-6f, 0))),
                                   -1.0f, 1.0f);
        const float kappa = std::acos(c) / (2 * kHalfWindow);
        if (kappa < 1e-3f) continue;
        const float vTurn = std::sqrt(info_.lateral / kappa);
        const float v = std::sqrt(vTurn * vTurn + 2 * info_.decel * std::max(0.0f, s - from));
        best = std::min(best, v);
    }
    return best;
}

Autopilot::Scan Autopilot::scan(GameObject& veh, float s0, float len, float offset,
                                float chunk) const {
    Scan out;
    PhysicsWorld* world = PhysicsWorld::of(scene());
    if (!world || path_.size() < 2) return out;
    const float halfWidth = info_.halfSize.x + settings.bodyMargin;
    chunk = std::max(chunk, 1.0f);
    const int chunks = static_cast<int>(std::ceil(std::clamp(len, 0.0f, 120.0f) / chunk));
    for (int k = 0; k < chunks; ++k) {
        const float s = s0 + k * chunk;
        Vec3 da, db;
        const Vec3 a = shiftedAt(s, offset, &da);
        const Vec3 b = shiftedAt(s + chunk, offset, &db);
        Vec3 ab = flatten(b - a);
        const float l = glm::length(ab);
        if (l < 1e-3f) continue;
        ab /= l;
        // From just above a kerb to the roof of a bus: kerbs and the ground are not in the way.
        const Vec3 centre = (a + b) * 0.5f + Vec3(0, 1.5f, 0);
        const Vec3 half(halfWidth, 1.1f, l * 0.5f + 0.1f);
        for (Collider* c : world->OverlapBox(centre, half, lookRotation(ab), kAllLayers,
                                             QueryTriggerInteraction::Ignore)) {
            Rigidbody* rb = c->attachedRigidbody();
            if (!rb) {
                if (out.wall > s) out.wall = s;
                continue;
            }
            if (partOf(rb->gameObject(), veh)) continue;
            if (std::find(known_.begin(), known_.end(), &rb->gameObject()) != known_.end())
                continue;  // a replay: its recording says more than where it is now
            if (out.vehicle > s) {
                out.vehicle = s;
                const Bounds bb = c->bounds();
                out.vehicleLength = std::max(bb.max.x - bb.min.x, bb.max.z - bb.min.z);
            }
        }
        if (out.vehicle < 1e8f) break;
    }
    return out;
}

// ---- a trip ----

void Autopilot::beginTrip(GameObject& veh) {
    vehicle_ = &veh;
    info_ = VehicleInfo{};
    mode_ = Mode::Drive;
    offset_ = offsetTarget_ = 0;
    swerveUntil_ = 0;
    blockedFor_ = stillFor_ = reverseLeft_ = 0;

    Rigidbody* body = veh.GetComponent<Rigidbody>();
    if (const auto* box = veh.GetComponent<BoxCollider>()) {
        info_.halfSize = box->size() * 0.5f;
        info_.centre = box->center();
    }
    float front = -1e9f, rear = 1e9f;
    for (WheelCollider* w : veh.GetComponentsInChildren<WheelCollider>()) {
        if (w->attachedRigidbody() != body) continue;  // a trailer's wheels
        const float z = veh.transform().InverseTransformPoint(w->transform().position()).z;
        front = std::max(front, z);
        rear = std::min(rear, z);
    }
    if (front > rear + 0.5f) {
        info_.wheelBase = front - rear;
        info_.rearAxle = rear;
    } else {
        info_.wheelBase = info_.halfSize.z * 1.2f;
        info_.rearAxle = -info_.wheelBase * 0.5f;
    }
    if (const auto* cc = veh.GetComponent<CarController>()) {
        const float ss = clamp01(cc->SteerSpeed());
        // The drive blends the lock with the raw axis; this is the angle full axis gives.
        info_.maxSteer = cc->m_MaximumSteerAngle * (1 - ss) + ss;
        info_.topSpeed =
            cc->m_SpeedType == SpeedType::MPH ? cc->m_Topspeed * kMphToKmh : cc->m_Topspeed;
    } else if (const auto* rw = veh.GetComponent<RearWheelDrive>()) {
        info_.maxSteer = rw->maxAngle;
        info_.topSpeed =
            rw->m_SpeedType == SpeedType::MPH ? rw->m_Topspeed * kMphToKmh : rw->m_Topspeed;
    }
    info_.maxSteer = std::max(info_.maxSteer, 5.0f);
    const spawner* sp = run ? run->Spawner.get() : nullptr;
    info_.small = !sp || !sp->heavyVehicle(sp->rdmveh);
    const AutopilotSettings& st = settings;
    info_.cruise = info_.small ? st.cruiseSpeed : st.heavyCruiseSpeed;
    info_.lateral = info_.small ? st.lateralAccel : st.heavyLateralAccel;
    info_.decel = info_.small ? st.brakeDecel : st.heavyBrakeDecel;
    info_.accel = info_.small ? st.accel : st.heavyAccel;
    tripStart_ = scene().time().time;
    gatherMovers();
    gatherStanding();
    grid_.build(movers_);
    if (sp && sp->specficfinisher)
        goal_ = sp->specficfinisher->transform().position();
    else
        Log::warning("Autopilot: the trip has no finish point; driving nowhere");
    if (plan(veh) && flatLength(path_.front() - veh.transform().position()) > 2.0f) {
        // Parked beside the lane (a bay): back up first with the wheels turned away from the
        // road, so the nose swings out, then leave on full lock.
        const Vec3 toLane = path_.front() - veh.transform().position();
        const bool laneOnRight =
            glm::dot(flatten(toLane), rightOf(flatten(veh.transform().forward()))) > 0;
        reverseLeft_ = settings.pullOutReverse;
        reverseSteer_ = laneOnRight ? -1.0f : 1.0f;
    }
}

int Autopilot::standingInTheWay(const std::vector<Vec3>& route) const {
    if (route.size() < 2) return 0;
    // Only the part that runs into the finish's reach matters: earlier vehicles of the run end
    // their recordings where they touched it, and stand there once their replays are done.
    constexpr float kNear = 16;
    const float room = info_.halfSize.x + 0.3f;
    int n = 0;
    for (const Mover& m : movers_) {
        const TrackerShadow* ts = m.shadow.get();
        if (!ts) continue;
        Vec3 last;
        if (m.trailer) {
            const std::size_t k = std::min(ts->storedPosTrailer.size(), ts->storedPos.size());
            if (k == 0 || ts->storedRotTrailer.size() < k) continue;
            last = ts->trailerPosAt(k - 1);
        } else if (!ts->storedPos.empty()) {
            last = ts->storedPos.back();
        } else if (const GameObject* go = m.object.get()) {
            last = go->transform().position();
        } else {
            continue;
        }
        if (flatLength(last - goal_) > kNear + 8) continue;
        const float reach = room + std::min(m.half.x, m.half.z) + 0.2f;
        for (std::size_t i = 1; i < route.size(); ++i) {
            const Vec3 a = flatten(route[i - 1]), b = flatten(route[i]);
            if (flatLength(a - goal_) > kNear && flatLength(b - goal_) > kNear) continue;
            const Vec3 ab = b - a;
            const float l2 = glm::dot(ab, ab);
            const float u =
                l2 > 1e-6f ? std::clamp(glm::dot(flatten(last) - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
            if (flatLength(flatten(last) - (a + ab * u)) < reach) {
                ++n;
                break;
            }
        }
    }
    return n;
}

std::vector<Vec3> Autopilot::routeToGoal(const Vec3& from, const Vec3& heading) const {
    const bool narrow = info_.small && settings.narrowLanes;
    std::vector<Vec3> best = routes->route(from, heading, goal_, narrow, standing_);
    if (best.size() < 2) return best;
    int blockers = standingInTheWay(best);
    if (blockers == 0) return best;
    // The way in is taken by vehicles that finished here before: come in along the other side
    // of the road instead, from beyond the finish (finish points lie on the road's middle).
    Vec3 along = flatten(best.back() - best[best.size() - 2]);
    if (flatLength(along) < 1e-3f) return best;
    along = glm::normalize(along);
    const Vec3 side = rightOf(along) * kLaneOffset;
    const Vec3 entry = goal_ + along * 30.0f - side;
    std::vector<Vec3> first = routes->route(from, heading, entry, narrow, standing_);
    std::vector<Vec3> last = routes->route(entry, -along, goal_ - side, narrow, standing_);
    if (first.size() < 2 || last.size() < 2) return best;
    first.insert(first.end(), last.begin() + 1, last.end());
    if (standingInTheWay(first) < blockers) best = std::move(first);
    return best;
}

bool Autopilot::plan(GameObject& veh) {
    path_.clear();
    along_.clear();
    if (!routes) {
        Log::warning("Autopilot: no route planner");
        return false;
    }
    const Transform& t = veh.transform();
    path_ = routeToGoal(t.position(), flatten(t.forward()));
    if (path_.size() < 2) {
        Log::warning("Autopilot: no route from " + veh.name() + " to its finish");
        path_.clear();
        return false;
    }
    measurePath();
    {
        // Corners as this vehicle can take them; long ones take right turns wide.
        // A city junction leaves room for a bus's arc of about 16 m from the far lanes.
        const float tightest = info_.wheelBase / std::tan(info_.maxSteer * kDeg2Rad);
        const float radius = std::clamp(1.1f * tightest, settings.minTurnRadius,
                                        std::max(settings.minTurnRadius, 16.0f));
        const float shift = std::clamp((radius - settings.wideTurnRadius) * 0.5f, 0.0f, 3.5f);
        bool tight = false;
        std::vector<Vec3> line = drivePath(path_, radius, shift, &tight);
        if (tight && radius > 2 * settings.minTurnRadius) {
            // Too close to its first corner to take it: straight on over the junction first.
            const Vec3 ahead = t.position() + flatten(t.forward()) * (radius + 20);
            std::vector<Vec3> onward = routeToGoal(ahead, flatten(t.forward()));
            if (onward.size() >= 2) {
                onward.insert(onward.begin(), path_.front());
                bool stillTight = false;
                std::vector<Vec3> alt = drivePath(onward, radius, shift, &stillTight);
                if (!stillTight) line = std::move(alt);
            }
        }
        path_ = std::move(line);
        measurePath();
    }
    progress_ = project(t.position(), 0, 30);
    offset_ = offsetTarget_ = 0;
    swerveUntil_ = 0;
    sincePlan_ = 0;
    ++replans_;
    return true;
}

void Autopilot::measurePath() {
    along_.assign(path_.size(), 0);
    for (std::size_t i = 1; i < path_.size(); ++i)
        along_[i] = along_[i - 1] + flatLength(path_[i] - path_[i - 1]);
}

std::vector<Vec3> Autopilot::drivePath(const std::vector<Vec3>& route, float radius,
                                       float rightShift, bool* firstTight) {
    if (firstTight) *firstTight = false;
    // The route as straight legs (lanes, and lines straight on across junctions); the short
    // pieces between them are the junction curves, drawn anew below.
    struct Leg {
        Vec3 a, b, d;  // ends and unit ground direction
        float len;
    };
    for (const Vec3& q : route)
        if (!std::isfinite(q.x) || !std::isfinite(q.z)) return route;
    std::vector<Leg> legs;
    constexpr float kLegMin = 5.5f;  // (m) shorter pieces are the junction curves
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const Vec3 a = route[i], b = route[i + 1];
        const float len = flatLength(b - a);
        const bool ends = i == 0 || i + 2 == route.size();
        if (len < kLegMin && !(ends && len > 0.5f)) continue;
        const Vec3 d = flatten(b - a) / std::max(len, 1e-6f);
        if (!legs.empty() && glm::dot(legs.back().d, d) > 0.995f &&
            flatLength(a - legs.back().b) < 20) {
            legs.back().b = b;  // straight on across a junction
            legs.back().len = flatLength(b - legs.back().a);
            continue;
        }
        legs.push_back({a, b, d, len});
    }
    if (legs.size() < 2) return route;

    // Each turn between two legs. Its arc starts `tangent` before the end of the lane
    // coming in (before the junction, where a driver starts to turn) and the line picks the
    // next lane up `tangent` after its start; a long vehicle has both legs moved left by
    // `shift` around a right turn, so it turns from and into the far lanes.
    struct Corner {
        float turn = 0;     // (rad) + right
        float shift = 0;    // (m)
        float tangent = 0;  // (m)
        float r = 0;        // (m) of the arc
    };
    std::vector<Corner> corners(legs.size() - 1);
    for (std::size_t i = 0; i + 1 < legs.size(); ++i) {
        const Vec3 d0 = legs[i].d, d1 = legs[i + 1].d;
        const float cross = d0.x * d1.z - d0.z * d1.x;
        Corner& c = corners[i];
        c.turn = std::atan2(-cross, glm::dot(d0, d1));
        if (std::fabs(c.turn) < 0.05f) continue;
        c.shift = c.turn > 0.6f ? rightShift : 0.0f;
        c.r = radius;
        // A leg is shared with the corner at its other end, except the first and the last.
        const float before = i == 0 ? legs[i].len - 1 : 0.5f * legs[i].len;
        const float after = i + 2 == legs.size() ? legs[i + 1].len - 1 : 0.5f * legs[i + 1].len;
        const float need = c.r * std::tan(std::fabs(c.turn) * 0.5f);
        if (i == 0 && firstTight && need + (c.shift > 0 ? 4.0f : 0.0f) > before) *firstTight = true;
        c.tangent = std::max(0.5f, std::min({need, before, after}));
        c.r = c.tangent / std::max(std::tan(std::fabs(c.turn) * 0.5f), 1e-3f);
    }

    // A leg's sideways offset: moved left near a corner that asks for it, eased over 10 m;
    // the line starts where the vehicle stands and ends at the goal unmoved.
    constexpr float kHold = 8, kEase = 10;
    auto offsetAt = [&](std::size_t leg, float u) {
        float off = 0;
        const float len = legs[leg].len;
        auto weight = [&](float distance) {
            if (distance <= kHold) return 1.0f;
            if (distance >= kHold + kEase) return 0.0f;
            const float x = (distance - kHold) / kEase;
            return 1 - x * x * (3 - 2 * x);
        };
        if (leg > 0)
            off = std::max(off, corners[leg - 1].shift * weight(u - corners[leg - 1].tangent));
        if (leg < corners.size())
            off = std::max(off, corners[leg].shift * weight(len - corners[leg].tangent - u));
        auto ease = [&](float d) {
            const float x = std::clamp(d / kEase, 0.0f, 1.0f);
            return x * x * (3 - 2 * x);
        };
        if (leg == 0) off *= ease(u);
        if (leg + 1 == legs.size()) off *= ease(len - u);
        return -off;
    };
    auto legPoint = [&](std::size_t leg, float u) {
        return legs[leg].a + legs[leg].d * u + rightOf(legs[leg].d) * offsetAt(leg, u);
    };

    std::vector<Vec3> out;
    out.push_back(route.front());
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const float u0 = i > 0 ? corners[i - 1].tangent : 0.0f;
        const float u1 = i < corners.size() ? legs[i].len - corners[i].tangent : legs[i].len;
        for (float u = u0; u < u1; u += 1.0f) out.push_back(legPoint(i, u));
        out.push_back(legPoint(i, u1));
        if (i >= corners.size() || corners[i].tangent <= 0) continue;
        // The arc, leaving the lane along it.
        const Corner& c = corners[i];
        const Vec3 d0 = legs[i].d;
        const Vec3 t1 = legPoint(i, u1);
        const Vec3 side = c.turn > 0 ? rightOf(d0) : -rightOf(d0);
        const Vec3 centre = t1 + side * c.r;
        const int steps = std::max(2, static_cast<int>(std::fabs(c.turn) * c.r / 1.0f));
        for (int k = 1; k < steps; ++k) {
            const float a = c.turn * static_cast<float>(k) / steps;
            // Turn the radius vector by a about the vertical (+ right).
            const Vec3 rv = t1 - centre;
            const float ca = std::cos(a), sa = std::sin(a);
            const Vec3 turned(rv.x * ca + rv.z * sa, 0, -rv.x * sa + rv.z * ca);
            out.push_back(centre + turned);
        }
    }
    out.push_back(route.back());
    // Drop doubles, so every segment has a length, and fill the link from an arc into the
    // next lane, so the projection along the line never skips ahead.
    std::vector<Vec3> clean;
    for (const Vec3& q : out) {
        if (!clean.empty()) {
            const Vec3 from = clean.back();
            const float d = flatLength(q - from);
            if (d <= 0.05f) continue;
            const int pieces = static_cast<int>(d / 1.0f);
            for (int k = 1; k < pieces; ++k)
                clean.push_back(from + (q - from) * (static_cast<float>(k) / pieces));
        }
        clean.push_back(q);
    }
    return clean.size() >= 2 ? clean : route;
}

void Autopilot::FixedUpdate() {
    VehsMonitor* vm = run.get();
    GameObject* veh = vm ? vm->currentActveh.get() : nullptr;
    const CarEvents* ev = vm ? vm->currentCarEvents.get() : nullptr;
    // Between a spawn and its activation the events are still the last vehicle's.
    const bool live = veh && vm->startCountDown && !vm->lose && !vm->activate && ev &&
                      &ev->gameObject() == veh && !ev->check;
    if (!live) {
        release();
        mode_ = Mode::Idle;
        if (!veh) vehicle_ = nullptr;
        return;
    }
    Rigidbody* body = veh->GetComponent<Rigidbody>();
    if (!body || body->isKinematic()) {
        release();
        mode_ = Mode::Idle;
        return;
    }
    if (vehicle_.get() != veh) beginTrip(*veh);
    drive(*veh, *body, scene().time().fixedDeltaTime);
}

void Autopilot::drive(GameObject& veh, Rigidbody& body, float dt) {
    Step s;
    s.dt = dt;
    const Transform& t = veh.transform();
    pos_ = t.position();
    s.fwd = flatten(t.forward());
    vel_ = body.velocity();
    // A body thrown about by a push must not make the plans reach across the city.
    s.speed = std::min(flatLength(vel_), 60.0f);
    s.fwdSpeed = glm::dot(flatten(vel_), s.fwd / std::max(flatLength(s.fwd), 1e-6f));
    speed_ = std::clamp(s.fwdSpeed, 0.0f, 60.0f);

    if (!follow(veh, s)) return;
    if (reverseLeft_ > 0) {
        backOut(veh, s);
        return;
    }
    aim(s);
    if (!avoid(veh, s)) return;
    pedal(s);
}

// ---- plan: where the path goes, and the speed it allows ----

bool Autopilot::follow(GameObject& veh, const Step& s) {
    if (path_.size() < 2) {
        // Nowhere to go: stand still and try again now and then.
        setControls(0, s.fwdSpeed > 1 ? -1.0f : 0.0f);
        stillFor_ += s.dt;
        if (stillFor_ > 2) {
            stillFor_ = 0;
            plan(veh);
        }
        return false;
    }
    progress_ = project(pos_, progress_, std::max(8.0f, s.speed * s.dt * 4 + 6));
    // Far off the line (pushed, or a corner taken wide): a new route, at most once a second.
    sincePlan_ += s.dt;
    if (flatLength(pointAt(progress_) - pos_) > settings.offRoute + std::fabs(offset_) &&
        sincePlan_ > 1.0f) {
        plan(veh);
        if (path_.size() < 2) return false;
    }
    return true;
}

void Autopilot::aim(Step& s) {
    // Going round something: the shift holds until the obstacle is behind.
    if (offsetTarget_ != 0 && progress_ > swerveUntil_) offsetTarget_ = 0;
    offset_ = moveTowards(offset_, offsetTarget_, 4.0f * s.dt);

    // Steering: pure pursuit from the rear axle.
    const Vec3 heading = glm::normalize(s.fwd + Vec3(0, 0, 1e-6f));
    s.steer = pursuit(pos_, heading, s.speed, progress_, offset_, &s.alpha) / info_.maxSteer;

    // Speed: the straight's cruise and the corners ahead.
    s.want = std::min(info_.cruise, info_.topSpeed * 0.92f) / kKmh;
    s.want = std::min(s.want, curveSpeed(progress_, s.speed));
    // Aiming well off the nose (a sharp corner, a swerve): slow enough to make it.
    if (std::fabs(s.alpha) > 0.6f) s.want = std::min(s.want, 4.0f);
    s.nose = progress_ + info_.halfSize.z - 0.5f;
}

// ---- avoid: what is in the way, and how to get past or out ----

bool Autopilot::avoid(GameObject& veh, Step& s) {
    bodiesAhead(veh, s);
    if (!meetNoReplay(veh, s)) return false;
    goRound(veh, s);
    return !unstick(s);
}

void Autopilot::bodiesAhead(GameObject& veh, Step& s) {
    // Other bodies the recordings do not know about, in one box straight ahead: a safety net,
    // since every vehicle of a run is a replay the plans below see coming.
    const AutopilotSettings& st = settings;
    const float reach = std::min(
        std::max(st.scanMin, s.speed * s.speed / (2 * info_.decel) + st.stopGap + 6), st.scanMax);
    s.ahead = scan(veh, s.nose, reach, offset_, reach);
    obstacle_ = s.ahead.vehicle < 1e8f ? s.ahead.vehicle - s.nose : 1e9f;
    if (obstacle_ < 1e8f) {
        const float room = std::max(0.0f, obstacle_ - st.stopGap);
        s.want = std::min(s.want, std::sqrt(2 * info_.decel * room));
    }
}

bool Autopilot::meetNoReplay(GameObject& veh, Step& s) {
    // The replays: try the wanted speed, then slower ones down to a stop, and take the
    // fastest that meets nobody on the way; when every one does, the one that meets
    // latest (a stop does not help against what comes from behind).
    const AutopilotSettings& st = settings;
    const float want = s.want;
    const float horizon = std::clamp(s.speed / info_.decel + 2.0f, 2.5f, 4.5f);
    const int steps = static_cast<int>(std::ceil(horizon / kPlanStep));
    predictMovers(steps, (std::max(s.speed, want) + 20) * horizon + 15);
    // Last, getting away quickly: what comes from behind or across is not stopped for.
    const float flat = std::min(st.escapeSpeed, info_.topSpeed * 0.92f) / kKmh;
    const float plans[] = {want, want * 0.6f, want * 0.3f, 0.0f, std::max(want, flat)};
    float chosen = 0, latest = -1;
    for (std::size_t i = 0; i < std::size(plans); ++i) {
        float where = 0;
        const Mover* with = nullptr;
        const float tc = firstConflict(plans[i], offset_, steps, &where, &with);
        if (i == 0 && tc < 1e8f) {
            s.conflictAt = where;
            s.conflictWith = with;
        }
        if (tc > 1e8f) {
            chosen = plans[i];
            latest = 1e9f;
            break;
        }
        if (tc > latest) {
            latest = tc;
            chosen = plans[i];
        }
    }
    // Nothing on this line is safe: step aside, back into the own lane or away from
    // what comes, if that is clear and no wall is in the way.
    if (latest < 1e8f) {
        bool found = false;
        for (float side : {3.5f, -3.5f, 2.0f, -2.0f}) {
            const float off = std::clamp(offset_ + side, -5.0f, 3.5f);
            if (std::fabs(off - offset_) < 1.0f) continue;
            for (float v : {want, want * 0.5f}) {
                if (firstConflict(v, off, steps) < 1e8f) continue;
                if (scan(veh, s.nose, 15, off).wall < s.nose + 15) continue;
                chosen = v;
                offsetTarget_ = off;
                swerveUntil_ = progress_ + 25;
                found = true;
                break;
            }
            if (found) break;
        }
        // Nowhere to go forwards and something coming on anyway (a replay backing up, or
        // one cutting the corner): give way backwards while that is clear.
        if (!found && latest < 2.5f && s.speed < 3 && reverseIsClear(st.reverseFor)) {
            reverseLeft_ = st.reverseFor;
            reverseSteer_ = 0;
            ++reversals_;
            mode_ = Mode::Reverse;
            setControls(0, -1.0f);
            return false;
        }
    }
    s.want = chosen;
    blocker_ = s.conflictWith ? s.conflictWith->object : Ref<GameObject>();
    return true;
}

void Autopilot::goRound(GameObject& veh, const Step& s) {
    // Blocked by something that stands in the way (a vehicle at the end of its recording,
    // waiting at its finish): look for a way round it. One that moves is waited for.
    const AutopilotSettings& st = settings;
    const Mover* with = s.conflictWith;
    bool standing = obstacle_ < st.stopGap + 5;
    if (with && s.conflictAt < s.nose + st.stopGap + 12) {
        const Vec4 a = with->future.front(), b = with->future.back();
        standing = standing || glm::length(Vec2(a.x - b.x, a.y - b.y)) < 0.5f;
    }
    const bool blocked = s.speed < 1.5f && standing;
    blockedFor_ = blocked ? blockedFor_ + s.dt : std::max(0.0f, blockedFor_ - s.dt);
    mode_ = offsetTarget_ != 0 ? Mode::Swerve : (blocked ? Mode::Wait : Mode::Drive);
    sinceSwerveTry_ += s.dt;
    if (!blocked || blockedFor_ <= st.swerveAfter || offsetTarget_ != 0 || sinceSwerveTry_ <= 0.5f)
        return;
    sinceSwerveTry_ = 0;  // looking for a way round is dear: twice a second is enough
    float length = s.ahead.vehicleLength;
    if (with) length = std::max(length, 2 * with->half.z);
    const float obstacleAt = std::min(s.ahead.vehicle, s.conflictAt);
    const float pass = std::min(std::max(obstacleAt - s.nose, 0.0f), 30.0f) + length + 8;
    const int swerveSteps = static_cast<int>(std::ceil(5.0f / kPlanStep));
    predictMovers(swerveSteps, 80);
    for (float off : {-3.5f, -2.4f, 2.4f, -5.0f, 3.5f, -6.5f, 5.0f}) {
        const Scan side = scan(veh, s.nose, pass, off);
        const float fc = firstConflict(4.0f, off, swerveSteps);
        if (side.vehicle > s.nose + pass && side.wall > s.nose + pass && fc > 1e8f) {
            offsetTarget_ = off;
            swerveUntil_ = s.nose + pass;
            blockedFor_ = 0;
            break;
        }
    }
}

bool Autopilot::unstick(const Step& s) {
    // Stuck against something that is not a vehicle in the path (a kerb, a wall, a bollard),
    // or waiting forever behind one that never moves: back out and plan again.
    const AutopilotSettings& st = settings;
    const bool wantsToGo = s.want > 1.0f;
    if ((wantsToGo && s.speed < 0.4f) || blockedFor_ > st.blockedBackOut) {
        stillFor_ += s.dt;
    } else {
        stillFor_ = 0;
    }
    if ((stillFor_ > st.stuckAfter || blockedFor_ > st.blockedBackOut) &&
        reverseIsClear(st.reverseFor)) {
        reverseLeft_ = st.reverseFor;
        reverseSteer_ = s.steer > 0 ? -1.0f : 1.0f;
        ++reversals_;
        stillFor_ = 0;
        blockedFor_ = 0;
        mode_ = Mode::Reverse;
        setControls(reverseSteer_, -1.0f);
        return true;
    }
    return false;
}

void Autopilot::backOut(GameObject& veh, const Step& s) {
    // Backing out of a corner it got stuck in, for as long as nothing comes from behind.
    reverseLeft_ -= s.dt;
    mode_ = Mode::Reverse;
    predictMovers(static_cast<int>(std::ceil(1.2f / kPlanStep)), 40);
    const bool clear = reverseIsClear(1.2f);
    // Held at a walking pace whatever the vehicle's reverse torque: the plans above
    // assume that pace, and a car that shoots back meets what stands behind it.
    const float back = -s.fwdSpeed;
    const float foot = std::clamp(0.3f + (settings.reverseSpeed - back), 0.0f, 1.0f);
    setControls(reverseSteer_, clear ? -foot : 0.0f);
    if (!clear) reverseLeft_ = 0;
    if (reverseLeft_ <= 0) {
        stillFor_ = 0;
        blockedFor_ = 0;
        plan(veh);
    }
}

// ---- pedal: throttle or brake for the speed that is left ----

void Autopilot::pedal(const Step& s) {
    target_ = s.want * kKmh;
    float foot = 0;
    const float err = s.want - s.fwdSpeed;
    if (err > 0.3f) {
        foot = std::clamp(0.3f + 0.5f * err, 0.0f, 1.0f);
    } else if (err < -1.5f && s.fwdSpeed > 1.0f) {
        foot = -std::clamp(-0.4f * err, 0.3f, 1.0f);
    }
    // Rolling back: the wheels steer the other way.
    setControls(s.fwdSpeed < -0.5f ? -s.steer : s.steer, foot);
}

// ---- the replays ----

void Autopilot::gatherMovers() {
    movers_.clear();
    known_.clear();
    VehsMonitor* vm = run.get();
    GameObject* mine = vehicle_.get();
    if (!vm) return;
    auto boxOf = [](const GameObject& go, Mover& m) {
        if (const auto* box = go.GetComponent<BoxCollider>()) {
            m.half = box->size() * 0.5f;
            m.centre = box->center();
        }
    };
    for (const Ref<TrackerShadow>& r : vm->allVehs) {
        TrackerShadow* ts = r.get();
        if (!ts || &ts->gameObject() == mine) continue;
        Mover m;
        m.shadow = ts;
        m.object = &ts->gameObject();
        boxOf(ts->gameObject(), m);
        known_.push_back(&ts->gameObject());
        movers_.push_back(m);
        if (ts->trailer) {
            if (Rigidbody* tb = ts->trailerBody.get()) {
                Mover tm;
                tm.shadow = ts;
                tm.object = &tb->gameObject();
                tm.trailer = true;
                boxOf(tb->gameObject(), tm);
                known_.push_back(&tb->gameObject());
                movers_.push_back(tm);
            }
        }
    }
}

std::int64_t Autopilot::MoverGrid::key(int x, int z) {
    return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
}

void Autopilot::MoverGrid::build(const std::vector<Mover>& movers) {
    cells_.clear();
    always_.clear();
    seen_.assign(movers.size(), 0);
    stamp_ = 0;
    for (std::size_t i = 0; i < movers.size(); ++i) {
        const Mover& m = movers[i];
        const int id = static_cast<int>(i);
        const TrackerShadow* ts = m.shadow.get();
        const GameObject* go = m.object.get();
        const std::size_t n = !ts ? 0
                              : m.trailer
                                  ? std::min({ts->storedPosTrailer.size(),
                                              ts->storedRotTrailer.size(), ts->storedPos.size()})
                                  : std::min(ts->storedPos.size(), ts->storedRot.size());
        if (n == 0 || !go) {
            always_.push_back(id);
            continue;
        }
        auto add = [&](const Vec3& p) {
            std::vector<int>& in = cells_[key(static_cast<int>(std::floor(p.x / kCell)),
                                              static_cast<int>(std::floor(p.z / kCell)))];
            if (in.empty() || in.back() != id) in.push_back(id);
        };
        // Every sample it replays, and where it stands now; a cell is entered once per run of
        // samples inside it.
        add(go->transform().position());
        int lastX = 0, lastZ = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const Vec3 p = m.trailer ? ts->trailerPosAt(k) : ts->storedPos[k];
            const int x = static_cast<int>(std::floor(p.x / kCell));
            const int z = static_cast<int>(std::floor(p.z / kCell));
            if (k > 0 && x == lastX && z == lastZ) continue;
            lastX = x;
            lastZ = z;
            add(p);
        }
    }
}

const std::vector<int>& Autopilot::MoverGrid::near(const Vec3& p, float reach) {
    out_ = always_;
    if (++stamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        stamp_ = 1;
    }
    for (int id : always_) seen_[static_cast<std::size_t>(id)] = stamp_;
    // A replay stands on one of its samples; the margin covers a body moved off them.
    const float r = reach + 4;
    const int x0 = static_cast<int>(std::floor((p.x - r) / kCell));
    const int x1 = static_cast<int>(std::floor((p.x + r) / kCell));
    const int z0 = static_cast<int>(std::floor((p.z - r) / kCell));
    const int z1 = static_cast<int>(std::floor((p.z + r) / kCell));
    for (int x = x0; x <= x1; ++x) {
        for (int z = z0; z <= z1; ++z) {
            const auto it = cells_.find(key(x, z));
            if (it == cells_.end()) continue;
            for (int id : it->second) {
                std::uint32_t& mark = seen_[static_cast<std::size_t>(id)];
                if (mark == stamp_) continue;
                mark = stamp_;
                out_.push_back(id);
            }
        }
    }
    std::sort(out_.begin(), out_.end());
    return out_;
}

void Autopilot::gatherStanding() {
    // Where each earlier vehicle ends its recording, and stands once its replay is done.
    standing_.clear();
    for (const Mover& m : movers_) {
        const TrackerShadow* ts = m.shadow.get();
        if (!ts) continue;
        if (m.trailer) {
            const std::size_t k = std::min(ts->storedPosTrailer.size(), ts->storedPos.size());
            if (k > 0 && ts->storedRotTrailer.size() >= k)
                standing_.push_back(ts->trailerPosAt(k - 1));
        } else if (!ts->storedPos.empty()) {
            standing_.push_back(ts->storedPos.back());
        } else if (const GameObject* go = m.object.get()) {
            standing_.push_back(go->transform().position());
        }
    }
}

void Autopilot::predictMovers(int steps, float reach) {
    near_.clear();
    const float fixedDt = std::max(scene().time().fixedDeltaTime, 1e-3f);
    const double holdLeft = VehsMonitor::coolDown(scene())
                                ? tripStart_ + VehsMonitor::kStartHold - scene().time().time
                                : 0.0;
    const int holdSteps = std::max(0, static_cast<int>(std::lround(holdLeft / fixedDt)));
    for (int id : grid_.near(pos_, reach)) {
        Mover& m = movers_[static_cast<std::size_t>(id)];
        const TrackerShadow* ts = m.shadow.get();
        const GameObject* go = m.object.get();
        if (!ts || !go || !go->activeInHierarchy()) continue;
        // Read once: every look below would walk the replay's parents again.
        const Vec3 here = go->transform().position();
        const float now = flatLength(here - pos_);
        if (now > reach) continue;
        const int n = static_cast<int>(
            m.trailer ? std::min({ts->storedPosTrailer.size(), ts->storedRotTrailer.size(),
                                  ts->storedPos.size()})
                      : std::min(ts->storedPos.size(), ts->storedRot.size()));
        auto posAt = [&](int k) {
            const auto i = static_cast<std::size_t>(k);
            return m.trailer ? ts->trailerPosAt(i) : ts->storedPos[i];
        };
        const bool moving = !ts->lost && ts->playRecord && n > 0;
        auto sample = [&](int j) {
            const int k = static_cast<int>(std::lround(j * kPlanStep / fixedDt));
            return posAt(std::clamp(ts->timer + std::max(0, k - holdSteps), 0, n - 1));
        };
        if (moving) {
            // Where it goes, roughly: a replay whose whole course stays out of the driver's
            // reach needs no closer look.
            const float mid = flatLength(sample(steps / 2) - pos_);
            const float end = flatLength(sample(steps) - pos_);
            if (std::min({now, mid, end}) > reach * 0.5f + 25) continue;
        }
        m.future.resize(static_cast<std::size_t>(steps) + 1);
        m.radius = std::sqrt(m.half.x * m.half.x + m.half.z * m.half.z);
        m.lo = Vec2(1e30f);
        m.hi = Vec2(-1e30f);
        const Quat hereRot = moving ? Quat(1, 0, 0, 0) : go->transform().rotation();
        for (int j = 0; j <= steps; ++j) {
            Vec3 p = here;
            Quat q = hereRot;
            if (moving) {
                const int k = static_cast<int>(std::lround(j * kPlanStep / fixedDt));
                const int idx = std::clamp(ts->timer + std::max(0, k - holdSteps), 0, n - 1);
                p = posAt(idx);
                q = m.trailer ? ts->trailerRotAt(static_cast<std::size_t>(idx))
                              : ts->storedRot[static_cast<std::size_t>(idx)];
            }
            // Forward on the ground (q applied to +z), without a full rotation.
            Vec2 f(2 * (q.x * q.z + q.w * q.y), 1 - 2 * (q.x * q.x + q.y * q.y));
            const float fl = glm::length(f);
            f = fl > 1e-6f ? f / fl : Vec2(0, 1);
            const Vec2 c = Vec2(p.x, p.z) + f * m.centre.z + Vec2(f.y, -f.x) * m.centre.x;
            m.future[static_cast<std::size_t>(j)] = Vec4(c.x, c.y, f.x, f.y);
            m.lo = glm::min(m.lo, c);
            m.hi = glm::max(m.hi, c);
        }
        near_.push_back(&m);
    }
}

Autopilot::Box2 Autopilot::Mover::boxAt(int step) const {
    const Vec4 fm = future[static_cast<std::size_t>(step)];
    Box2 b;
    b.c = Vec2(fm.x, fm.y);
    b.f = Vec2(fm.z, fm.w);
    b.r = Vec2(fm.w, -fm.z);
    b.ef = half.z;
    b.er = half.x;
    return b;
}

bool Autopilot::overlap(const Box2& a, const Box2& b) {
    const Vec2 d = b.c - a.c;
    for (const Vec2& axis : {a.f, a.r, b.f, b.r}) {
        const float ra =
            a.ef * std::fabs(glm::dot(a.f, axis)) + a.er * std::fabs(glm::dot(a.r, axis));
        const float rb =
            b.ef * std::fabs(glm::dot(b.f, axis)) + b.er * std::fabs(glm::dot(b.r, axis));
        if (std::fabs(glm::dot(d, axis)) > ra + rb) return false;
    }
    return true;
}

float Autopilot::pursuit(const Vec3& pos, const Vec3& fwd, float speed, float s, float offset,
                         float* alphaOut) const {
    const AutopilotSettings& st = settings;
    const float look = std::clamp(st.lookaheadMin + st.lookaheadPerSpeed * speed, st.lookaheadMin,
                                  st.lookaheadMax);
    Vec3 dir(0, 0, 1);
    const Vec3 aim = shiftedAt(s + look, offset, &dir);
    const Vec3 rear = pos + fwd * info_.rearAxle;
    const Vec3 d = flatten(aim - rear);
    const float z = glm::dot(d, fwd), x = glm::dot(d, rightOf(fwd));
    const float ld = std::max(std::sqrt(x * x + z * z), 0.5f);
    const float alpha = std::atan2(x, z);
    if (alphaOut) *alphaOut = alpha;
    const float delta = std::atan(2 * info_.wheelBase * std::sin(alpha) / ld) * kRad2Deg;
    return std::clamp(delta, -info_.maxSteer, info_.maxSteer);
}

bool Autopilot::reverseIsClear(float seconds) const {
    const AutopilotSettings& st = settings;
    const Vec3 f = glm::normalize(
        flatten(vehicle_ ? vehicle_->transform().forward() : Vec3(0, 0, 1)) + Vec3(0, 0, 1e-6f));
    const float ef = info_.halfSize.z + st.endMargin, er = info_.halfSize.x + st.sideMargin;
    const int steps = static_cast<int>(std::ceil(seconds / kPlanStep));
    float back = 0, v = 0;
    for (int j = 1; j <= steps; ++j) {
        v = std::min(v + 3.0f * kPlanStep, st.reverseSpeed);
        back += v * kPlanStep;
        Box2 a;
        a.f = Vec2(f.x, f.z);
        a.r = Vec2(f.z, -f.x);
        const Vec3 c = flatten(pos_) + f * (info_.centre.z - back);
        a.c = Vec2(c.x, c.z);
        a.ef = ef;
        a.er = er;
        for (const Mover* m : near_) {
            if (static_cast<int>(m->future.size()) <= j) continue;
            if (overlap(a, m->boxAt(j))) return false;
        }
    }
    return true;
}

float Autopilot::firstConflict(float vTarget, float offset, int steps, float* where,
                               const Mover** with) const {
    const AutopilotSettings& st = settings;
    if (near_.empty() || path_.size() < 2) return 1e9f;
    // The driver's own course: its pursuit of the line, run forward on a bicycle model, so
    // the corners it cuts are where it will be.
    Vec3 f = flatten(vehicle_ ? vehicle_->transform().forward() : Vec3(0, 0, 1));
    f = glm::normalize(f + Vec3(0, 0, 1e-6f));
    Vec3 p = flatten(pos_);
    float s = progress_, v = speed_;
    const float ef = info_.halfSize.z + st.endMargin, er = info_.halfSize.x + st.sideMargin;
    const float myRadius = std::sqrt(ef * ef + er * er);
    constexpr int kSub = 2;
    const float h = kPlanStep / kSub;
    course_.resize(static_cast<std::size_t>(steps) + 1);
    std::vector<float> at(static_cast<std::size_t>(steps) + 1, progress_);
    Vec2 lo(1e30f), hi(-1e30f);
    for (int j = 1; j <= steps; ++j) {
        for (int k = 0; k < kSub; ++k) {
            v = moveTowards(v, vTarget, (v < vTarget ? info_.accel : info_.decel) * h);
            const float delta = pursuit(p, f, v, s, offset) * kDeg2Rad;
            const float turn = v * std::tan(delta) / info_.wheelBase * h;
            f = glm::normalize(f * std::cos(turn) + rightOf(f) * std::sin(turn));
            p += f * (v * h);
            Vec3 d(0, 0, 1);
            pointAt(s, &d);
            s += v * h * std::max(0.0f, glm::dot(f, flatten(d)));
        }
        Box2& a = course_[static_cast<std::size_t>(j)];
        a.f = Vec2(f.x, f.z);
        a.r = Vec2(f.z, -f.x);
        const Vec3 c = p + f * info_.centre.z;
        a.c = Vec2(c.x, c.z);
        a.ef = ef;
        a.er = er;
        at[static_cast<std::size_t>(j)] = s;
        lo = glm::min(lo, a.c);
        hi = glm::max(hi, a.c);
    }
    // The earliest meeting with any replay whose course comes near this one at all.
    int first = steps + 1;
    const Mover* by = nullptr;
    for (const Mover* m : near_) {
        const float reach = myRadius + m->radius;
        if (m->lo.x - reach > hi.x || m->hi.x + reach < lo.x || m->lo.y - reach > hi.y ||
            m->hi.y + reach < lo.y)
            continue;
        for (int j = 1; j < first; ++j) {
            const Box2& a = course_[static_cast<std::size_t>(j)];
            const Vec4 fm = m->future[static_cast<std::size_t>(j)];
            const Vec2 d = Vec2(fm.x, fm.y) - a.c;
            if (glm::dot(d, d) > reach * reach) continue;
            if (overlap(a, m->boxAt(j))) {
                first = j;
                by = m;
                break;
            }
        }
    }
    if (!by) return 1e9f;
    if (where) *where = at[static_cast<std::size_t>(first)];
    if (with) *with = by;
    return static_cast<float>(first) * kPlanStep;
}

// ---- controls ----

void Autopilot::setControls(float steer, float pedal) {
    DriverSeat* seat = DriverSeat::driven(run.get());
    if (seat != seat_.get()) release();
    if (!seat) return;
    DriverInput in;
    in.steering = std::clamp(steer, -1.0f, 1.0f);
    in.throttle = std::clamp(pedal, 0.0f, 1.0f);
    in.brake = std::clamp(-pedal, 0.0f, 1.0f);
    in.isAcc = pedal > 0;
    in.isBrk = pedal < 0;
    if (seat->write(DriverWriter::Autopilot, in)) seat_ = seat;
}

void Autopilot::release() {
    if (DriverSeat* seat = seat_.get()) seat->release(DriverWriter::Autopilot);
    seat_ = nullptr;
}

void Autopilot::OnDisable() {
    release();
    mode_ = Mode::Idle;
}

}  // namespace tv
