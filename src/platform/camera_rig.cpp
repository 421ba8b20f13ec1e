#include "platform/camera_rig.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace tv {

// ---- data sets ----

std::vector<CameraRigDataPtr> loadCameraDataSets(const Resources& res, std::string_view folder,
                                                 const CameraRigData& fallback) {
    std::vector<CameraRigDataPtr> out;
    for (auto& asset : res.LoadAll(folder, 64u << 10)) {
        std::string err;
        auto d = parseCameraRigData(asset.name, asset.text, &err);
        if (!d) {
            Log::error("camera data " + asset.path.string() + ": " + err +
                       "; using built-in values for '" + asset.name + "'");
            auto f = std::make_shared<CameraRigData>(fallback);
            f->name = asset.name;
            d = f;
        }
        out.push_back(std::move(d));
    }
    return out;
}

// ---- keep-out shapes ----

CameraKeepOut& CameraKeepOut::of(Scene& scene) {
    if (auto* k = scene.system<CameraKeepOut>()) return *k;
    return *scene.emplaceSystem<CameraKeepOut>();
}

float CameraKeepOut::clearDistance(const Vec3& from, const Vec3& dir, float margin,
                                   float reach) const {
    float clear = reach;
    for (const Sphere& s : spheres_) {
        const float R = s.radius + margin;
        const Vec3 oc = from - s.center;
        const float b = glm::dot(oc, dir), c = glm::dot(oc, oc) - R * R;
        if (c <= 0 || b >= 0) continue;  // holds `from`, or lies behind it
        const float disc = b * b - c;
        if (disc > 0) clear = std::min(clear, -b - std::sqrt(disc));
    }
    return clear;
}

// ---- rig ----

CameraRigDataPtr CameraRig::DataHolder::forMode(int m) const {
    switch (m) {
        case ThirdPerson:
            return rpg;
        case FirstPerson:
            return firstPerson;
        case Strategy:
            return strategy;
        case TopDown:
            return topDown;
        default:
            return nullptr;
    }
}

void CameraRig::SetTarget(GameObject* t) {
    if (!t) return;  // an empty node is ignored
    target = t;
}

void CameraRig::OnDisable() {
    // Fingers lifted while the rig was off are never reported to it.
    fingers_.clear();
    pinchSpan_ = -1;
}

void CameraRig::InitMode(int m) {
    mode = m;
    initMode_ = m;
    resetPending_ = true;
}

void CameraRig::Awake() {
    int stored = platform().prefs.GetInt(ACTIVE_AWAKE_CAM);
    if (target && stored >= 0 && stored <= 3) InitMode(stored);
}

namespace {
float headingOf(const Transform& t) {
    Vec3 f = t.forward();
    if (std::abs(f.x) + std::abs(f.z) < 1e-4f) return 0;
    return std::atan2(f.x, f.z) * kRad2Deg;
}
float shortestDelta(float from, float to) {
    float d = std::fmod(to - from + 540.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}
float approach(float dt, float speed) {
    return 1.0f - std::exp(-speed * dt);
}
}  // namespace

namespace {
// A press there belongs to the UI, not to the camera.
bool overUi(const Scene& scene, Vec2 p) {
    for (const UIElement* e : scene.FindObjectsOfType<UIElement>())
        if (e->raycastTarget && e->enabled() && e->contains(p)) return true;
    return false;
}
}  // namespace

bool CameraRig::gatherPointers() {
    Input& in = platform().input;
    for (const PointerEvent& e : in.pointerEvents()) {
        auto it = std::find_if(fingers_.begin(), fingers_.end(),
                               [&](const Finger& f) { return f.id == e.id; });
        if (!e.down) {
            if (it != fingers_.end()) fingers_.erase(it);
            pinchSpan_ = -1;
        } else if (it == fingers_.end()) {
            fingers_.push_back({e.id, e.pos, !overUi(scene(), e.pos)});
            pinchSpan_ = -1;
        } else {
            int orbiting = static_cast<int>(std::count_if(fingers_.begin(), fingers_.end(),
                                                          [](const Finger& f) { return f.orbit; }));
            // One finger turns the view; with two, only their spread counts.
            if (it->orbit && orbiting == 1) input.dragDelta += e.pos - it->last;
            it->last = e.pos;
        }
    }
    std::vector<Vec2> orbit;
    for (const Finger& f : fingers_)
        if (f.orbit) orbit.push_back(f.last);
    if (orbit.size() == 2) {
        float span = glm::length(orbit[0] - orbit[1]);
        if (pinchSpan_ >= 0) input.zoom += (span - pinchSpan_) / 100.0f;
        pinchSpan_ = span;
    } else {
        pinchSpan_ = -1;
    }
    input.zoom += in.wheel;
    return orbit.size() == 1;
}

void CameraRig::applyPointer(const CameraRigData& d) {
    bool dragging = pointerDrag_ || input.dragging;
    if (dragging && (input.dragDelta.x != 0 || input.dragDelta.y != 0)) {
        yaw_ += input.dragDelta.x * d.orbitSensitivity;
        pitchGoal_ =
            std::clamp(pitchGoal_ - input.dragDelta.y * d.orbitSensitivity, d.minPitch, d.maxPitch);
        sinceDrag_ = 0;
    }
    if (input.zoom != 0)
        distGoal_ =
            std::clamp(distGoal_ - input.zoom * d.zoomSensitivity, d.minDistance, d.maxDistance);
    input.dragDelta = Vec2(0);
    input.zoom = 0;
}

namespace {
// Third person.
constexpr float kBodyMargin = 0.3f;  // (m) kept between the camera's sphere and the vehicle
constexpr float kRoomBehind = 1.5f;  // (m) of view wanted beyond the vehicle before lifting
constexpr float kLiftStep = 6;       // (deg) between the pitches tried
constexpr float kMaxOrbitPitch = 80;
constexpr float kFanYaw = 6, kFanPitch = 4;  // (deg) the ways beside the view looked along
constexpr float kCutJump = 20;               // (m) in one frame: the target was set down elsewhere
constexpr float kPullIn = 8;                 // (1/s) easing in before what the fan sees
constexpr float kEaseOut = 2.5f;             // (1/s) easing back out once there is room
constexpr float kSearchStep = 2;             // (deg) looking for the nearest lift that fits
// Top-down.
constexpr float kMaxTopPitch = 89;
constexpr float kTopLiftStep = 4;
constexpr float kLiftUp = 5, kLiftDown = 1.2f;  // (1/s) easing of the lift, up and back
}  // namespace

Vec3 CameraRig::backAt(float pitch) const {
    return quatFromEuler(Vec3(pitch, yaw_, 0)) * Vec3(0, 0, -1);
}

void CameraRig::place(float pitch, float distance) {
    transform().setPositionAndRotation(pivot_ + backAt(pitch) * distance,
                                       quatFromEuler(Vec3(pitch, yaw_, 0)));
}

void CameraRig::measureTarget() {
    boxes_.clear();
    GameObject* t = target.get();
    if (!t) return;
    for (Collider* c : t->GetComponentsInChildren<Collider>(true)) {
        Rigidbody* rb = c->attachedRigidbody();
        if (c->isTrigger() || !rb) continue;
        const Bounds b = c->boundsIn(rb->transform());
        auto it = std::find_if(boxes_.begin(), boxes_.end(),
                               [&](const BodyBox& x) { return x.body.get() == rb; });
        if (it == boxes_.end()) {
            boxes_.push_back({rb, b});
        } else {
            it->local.Encapsulate(b.min);
            it->local.Encapsulate(b.max);
        }
    }
}

float CameraRig::clearance(const Vec3& dir, float r, float reach) const {
    float clear = reach;
    if (PhysicsWorld* pw = PhysicsWorld::of(scene())) {
        std::array<const Rigidbody*, 4> own{};
        for (std::size_t i = 0; i < boxes_.size() && i < own.size(); ++i)
            own[i] = boxes_[i].body.get();
        RaycastHit hit;
        if (pw->SphereCast(pivot_, r, dir, hit, reach, blockingLayers,
                           QueryTriggerInteraction::Ignore, own))
            clear = hit.distance;
    }
    return std::max(clear, 0.0f);
}

float CameraRig::pastTarget(const Vec3& dir, float margin, float reach) const {
    float past = 0;
    for (const BodyBox& b : boxes_) {
        const Rigidbody* rb = b.body.get();
        if (!rb) continue;
        const Transform& f = rb->transform();
        const Vec3 o = f.InverseTransformPoint(pivot_), v = f.InverseTransformDirection(dir);
        float t0 = -1e9f, t1 = 1e9f;
        bool miss = false;
        for (int k = 0; k < 3 && !miss; ++k) {
            const float lo = b.local.min[k] - margin, hi = b.local.max[k] + margin;
            if (std::abs(v[k]) < 1e-6f) {
                miss = o[k] < lo || o[k] > hi;
                continue;
            }
            float a = (lo - o[k]) / v[k], c = (hi - o[k]) / v[k];
            if (a > c) std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
            miss = t0 > t1;
        }
        if (!miss && t1 > 0 && t0 < reach) past = std::max(past, t1);
    }
    return past;
}

int CameraRig::pointsSeenFrom(const Vec3& eye) const {
    if (boxes_.empty() || !boxes_.front().body) return 3;
    const Transform& f = boxes_.front().body->transform();
    const Bounds& b = boxes_.front().local;
    const Vec3 c = b.center();
    const Vec3 pts[3] = {f.TransformPoint(Vec3(c.x, b.max.y, c.z)),
                         f.TransformPoint(Vec3(c.x, b.max.y, b.max.z - 0.2f)),
                         f.TransformPoint(Vec3(c.x, b.max.y, b.min.z + 0.2f))};
    PhysicsWorld* pw = PhysicsWorld::of(scene());
    const CameraKeepOut* keepOut = scene().system<CameraKeepOut>();
    std::array<const Rigidbody*, 4> own{};
    for (std::size_t i = 0; i < boxes_.size() && i < own.size(); ++i) own[i] = boxes_[i].body.get();
    int seen = 0;
    for (const Vec3& p : pts) {
        const Vec3 to = p - eye;
        const float len = glm::length(to);
        if (len < 1e-3f) {
            ++seen;
            continue;
        }
        const Vec3 dir = to / len;
        RaycastHit hit;
        bool hidden = pw && pw->Raycast(eye, dir, hit, len, blockingLayers,
                                        QueryTriggerInteraction::Ignore, own);
        if (!hidden && keepOut) hidden = keepOut->clearDistance(eye, dir, 0, len) < len;
        seen += !hidden;
    }
    return seen;
}

void CameraRig::follow(const CameraRigData& d, float dt, bool behindTarget) {
    Transform& tt = target->transform();
    Vec3 tpos = tt.position();
    Vec3 goalPivot = tpos + Vec3(0, d.height, 0);
    float k = approach(dt, d.followSpeed);
    pivot_ += (goalPivot - pivot_) * k;

    // Swing behind a moving target unless the player has just orbited by hand.
    float moved = dt > 0 ? glm::length(tpos - lastTargetPos_) / dt : 0;
    lastTargetPos_ = tpos;
    if (behindTarget && d.autoRotate && moved > 0.5f && sinceDrag_ > 1.5f) {
        float goalYaw = headingOf(tt) + d.yawOffset;
        yaw_ += shortestDelta(yaw_, goalYaw) * approach(dt, d.rotationSpeed);
    }
    pitch_ += (pitchGoal_ - pitch_) * k;
    dist_ += (distGoal_ - dist_) * k;
}

void CameraRig::placeOrbit(const CameraRigData& d, float dt) {
    const float r = std::max(d.collisionRadius, 0.01f);
    const float margin = r + kBodyMargin;
    struct Room {
        float reach, past;
    };
    auto roomAt = [&](float lift) {
        const Vec3 back = backAt(pitch_ + lift);
        return Room{clearance(back, r, dist_), pastTarget(back, margin, dist_)};
    };
    // A lift fits when the camera can stand beyond the vehicle there with some view left,
    // or at its full distance.
    // The eased lift must only keep the camera off the vehicle, with less room: the slack
    // lets the easing follow a wall that comes nearer before it has to jump.
    auto fitsWith = [&](const Room& m, float room) {
        return m.reach >= m.past && (m.reach >= m.past + room || m.reach >= dist_ - 1e-3f);
    };
    auto fits = [&](const Room& m) { return fitsWith(m, kRoomBehind); };
    auto holds = [&](const Room& m) { return fitsWith(m, kRoomBehind * 0.3f); };
    const float maxLift = std::max(kMaxOrbitPitch - pitch_, 0.0f);
    auto lowestFitting = [&] {
        for (float l = 0;; l = std::min(l + kLiftStep, maxLift)) {
            if (fits(roomAt(l))) return l;
            if (l >= maxLift) return -1.0f;
        }
    };
    // The lowest lift that fits. Failing that, the one with the most view that keeps off the
    // vehicle, and at last the steepest. Tree crowns count for none of this: the camera goes
    // through leaves (they vanish round it, and are drawn through while they stand before the
    // vehicle) rather than jump over it or onto its roof at every tree the street passes.
    float goal = lowestFitting();
    bool goalFits = goal >= 0;
    if (!goalFits) {
        float most = -1;
        for (float l = 0;; l = std::min(l + kLiftStep, maxLift)) {
            const Room m = roomAt(l);
            if (m.reach >= m.past && m.reach > most) {
                most = m.reach;
                goal = l;
            }
            if (l >= maxLift) break;
        }
    }
    if (goal < 0) goal = maxLift;
    lift_ += (goal - lift_) * approach(dt, goal > lift_ ? kLiftUp : kLiftDown);
    lift_ = std::clamp(lift_, 0.0f, maxLift);
    Room room = roomAt(lift_);
    if (goalFits && !holds(room)) {
        // Never on or in the vehicle: where the eased lift does not fit, the nearest lift
        // that does, up or down, so the camera moves no further than it must.
        float lo = lift_, hi = goal;  // hi fits
        for (float step = kSearchStep; step < maxLift + kSearchStep; step += kSearchStep) {
            const float up = std::min(lift_ + step, maxLift), down = std::max(lift_ - step, 0.0f);
            if (holds(roomAt(up))) {
                hi = up;
                break;
            }
            if (holds(roomAt(down))) {
                hi = down;
                break;
            }
        }
        for (int i = 0; i < 5; ++i) {
            const float mid = 0.5f * (lo + hi);
            (holds(roomAt(mid)) ? hi : lo) = mid;
        }
        lift_ = hi;
        room = roomAt(lift_);
    }
    const float pitch = pitch_ + lift_;

    // Ways just beside the view meet a wall before the view itself does: easing in before
    // them brings the camera in smoothly instead of at the last moment.
    float soft = room.reach;
    for (const Vec2 off :
         {Vec2(kFanYaw, 0), Vec2(-kFanYaw, 0), Vec2(0, kFanPitch), Vec2(0, -kFanPitch)}) {
        const Vec3 dir = quatFromEuler(Vec3(pitch + off.y, yaw_ + off.x, 0)) * Vec3(0, 0, -1);
        soft = std::min(soft, clearance(dir, r, dist_));
    }
    const float nearest = std::min(room.past, room.reach);
    const float want = std::max(soft, nearest);
    if (want < shownDist_)
        shownDist_ += (want - shownDist_) * approach(dt, kPullIn);
    else
        shownDist_ += (want - shownDist_) * approach(dt, std::min(d.followSpeed, kEaseOut));
    // Never inside a wall, never on or in the vehicle.
    shownDist_ = std::clamp(shownDist_, nearest, room.reach);
    shownDist_ = std::max(shownDist_, std::min(0.3f, room.reach));

    place(pitch, shownDist_);
}

void CameraRig::placeAbove(const CameraRigData& d, float dt) {
    // The lowest pitch from which the vehicle shows whole; with none, the one that shows the
    // most of it, and straight down when nothing does.
    float goal = kMaxTopPitch - pitch_;
    int best = -1;
    for (float p = pitch_; p < kMaxTopPitch + kTopLiftStep; p += kTopLiftStep) {
        const float pc = std::min(p, kMaxTopPitch);
        const int seen = pointsSeenFrom(pivot_ + backAt(pc) * dist_);
        if (seen > best) {
            best = seen;
            goal = pc - pitch_;
        }
        if (seen == 3) break;
    }
    if (best <= 0) goal = kMaxTopPitch - pitch_;
    goal = std::max(goal, 0.0f);
    lift_ += (goal - lift_) * approach(dt, goal > lift_ ? kLiftUp : kLiftDown);
    (void)d;
    shownDist_ = dist_;
    place(pitch_ + lift_, dist_);
}

void CameraRig::firstPerson(const CameraRigData& d) {
    Transform& tt = target->transform();
    Quat rot = tt.rotation() * quatFromEuler(Vec3(pitch_ - d.pitch, 0, 0));
    transform().setPositionAndRotation(tt.TransformPoint(Vec3(0, d.height, 0)), rot);
}

void CameraRig::LateUpdate() {
    if (auto* cam = GetComponent<Camera>()) cam->seeThrough.radius = 0;
    float dt = scene().time().deltaTime;
    sinceDrag_ += dt;
    // Pointers are followed every frame, so a release is never missed.
    pointerDrag_ = readPointers && gatherPointers();
    GameObject* t = target.get();
    if (!t) {
        input.dragDelta = Vec2(0);
        input.zoom = 0;
        return;
    }
    CameraRigDataPtr dp = data.forMode(mode);
    if (!dp) {
        if (warnedMode_ != mode) {
            Log::warning("camera rig: no data set for mode " + std::to_string(mode));
            warnedMode_ = mode;
        }
        input.dragDelta = Vec2(0);
        input.zoom = 0;
        return;
    }
    warnedMode_ = -1;
    const CameraRigData& d = *dp;

    bool snap = false;
    if (resetPending_) {
        // The mode's start state: behind (or above) the target, at its start distance.
        resetPending_ = false;
        yaw_ = (mode == ThirdPerson || mode == FirstPerson ? headingOf(t->transform()) : 0) +
               d.yawOffset;
        pitch_ = pitchGoal_ = d.pitch;
        dist_ = distGoal_ = shownDist_ = d.distance;
        snap = true;
    } else if (lastData_ != &d) {
        // A new data set moves the view to its own distance and angle, smoothly.
        pitchGoal_ = std::clamp(d.pitch, d.minPitch, d.maxPitch);
        distGoal_ = std::clamp(d.distance, d.minDistance, d.maxDistance);
        if (!d.autoRotate) yaw_ = d.yawOffset;
    }
    lastData_ = &d;
    if (mode != lastMode_) {
        // Another mode is a cut as well: its view starts where it belongs round the target,
        // not where the last mode left the orbit (straight down from 40 m, or inside the
        // vehicle for an orbit that starts from the top-down state while the game is paused).
        if (lastMode_ >= 0) {
            snap = true;
            pitchGoal_ = std::clamp(d.pitch, d.minPitch, d.maxPitch);
            distGoal_ = std::clamp(d.distance, d.minDistance, d.maxDistance);
            if (!d.autoRotate) yaw_ = d.yawOffset;
        }
        lastMode_ = mode;
    }
    if (!(lastTarget_ == target)) {
        // A new target is a cut, not a flight across the city.
        lastTarget_ = target;
        measureTarget();
        snap = true;
    } else if (mode != FirstPerson &&
               glm::length(t->transform().position() - lastTargetPos_) > kCutJump) {
        // So is a target set down somewhere else (a replay restarting, a teleport).
        snap = true;
    }
    if (snap) {
        // A cut lands behind the new target, looking along its heading, whatever the last
        // target or a drag left.
        if ((mode == ThirdPerson || mode == FirstPerson) && d.autoRotate) {
            yaw_ = headingOf(t->transform()) + d.yawOffset;
            sinceDrag_ = 1e9f;
        }
        pivot_ = t->transform().position() + Vec3(0, d.height, 0);
        lastTargetPos_ = t->transform().position();
        pitch_ = pitchGoal_;
        dist_ = shownDist_ = distGoal_;
        lift_ = 0;
    }

    if (auto* cam = GetComponent<Camera>()) cam->fieldOfView = d.fieldOfView;
    applyPointer(d);
    const float step = snap ? 1e3f : dt;
    switch (mode) {
        case ThirdPerson:
            follow(d, step, true);
            placeOrbit(d, step);
            showThroughCrowns();
            break;
        case FirstPerson:
            firstPerson(d);
            break;
        case Strategy:
            follow(d, step, false);
            place(pitch_, dist_);
            break;
        case TopDown:
            follow(d, step, false);
            placeAbove(d, step);
            showThrough();
            break;
        default:
            break;  // no behaviour for unknown modes
    }
}

Bounds CameraRig::targetBounds() const {
    // The vehicle's bodies in the world; its own place when they are not known.
    const Vec3 at = target->transform().position();
    Bounds all{at, at};
    bool first = true;
    for (const BodyBox& b : boxes_) {
        const Rigidbody* rb = b.body.get();
        if (!rb) continue;
        const Bounds w = b.local.transformed(rb->transform().localToWorldMatrix());
        if (first) all = w;
        all.Encapsulate(w.min);
        all.Encapsulate(w.max);
        first = false;
    }
    return all;
}

void CameraRig::showThrough() {
    auto* cam = GetComponent<Camera>();
    if (!cam) return;
    const Bounds all = targetBounds();
    const Vec3 half = all.extents();
    cam->seeThrough.target = all.center();
    cam->seeThrough.radius = std::max(kSeeThroughMinRadius, std::hypot(half.x, half.z) + 1.5f);
    cam->seeThrough.clearance = half.y + 1.0f;
}

void CameraRig::showThroughCrowns() {
    auto* cam = GetComponent<Camera>();
    if (!cam) return;
    // Only while leaves, a lamp post or a trunk (what does not stop the camera) stand between
    // the eye and the roof: a hole round the vehicle on screen wide enough for the crowns in
    // the way, reaching no nearer the vehicle than its own size, so the road and the vehicle
    // stay as they are.
    const Bounds all = targetBounds();
    const Vec3 roof(all.center().x, all.max.y, all.center().z);
    const Vec3 eye = transform().position(), to = roof - eye;
    const float len = glm::length(to);
    if (len < 1e-3f) return;
    const Vec3 dir = to / len;
    const Vec3 ext = all.extents();
    const float reach = std::hypot(ext.x, ext.z);
    float wide = 0;  // (rad) off the view to the roof, of the crowns in the way
    if (const CameraKeepOut* keepOut = scene().system<CameraKeepOut>())
        for (const CameraKeepOut::Sphere& s : keepOut->spheres()) {
            const Vec3 rel = s.center - eye;
            const float along = glm::dot(rel, dir);
            if (along <= 0 || along >= len) continue;
            const float off = glm::length(rel - dir * along);
            if (off >= s.radius) continue;  // beside the way
            const float dist = glm::length(rel);
            const float half = dist > s.radius ? std::asin(s.radius / dist) : 1.2f;
            wide = std::max(wide, std::atan2(off, along) + half);
        }
    bool thin = false;
    if (PhysicsWorld* pw = PhysicsWorld::of(scene())) {
        const std::uint32_t passed = kDefaultRaycastLayers & ~blockingLayers;
        RaycastHit hit;
        thin = passed != 0 && (pw->SphereCast(eye, 0.2f, dir, hit, std::max(len - reach, 0.01f),
                                              passed, QueryTriggerInteraction::Ignore) ||
                               !pw->OverlapSphere(eye, 0.3f, passed).empty());
    }
    if (wide <= 0 && !thin) return;
    cam->seeThrough.target = roof;
    // The hole is whole out to 0.6 of its radius.
    cam->seeThrough.radius =
        std::clamp(len * std::tan(std::min(wide, 1.2f)) / 0.8f, std::max(2.0f, reach), 12.0f);
    cam->seeThrough.clearance = reach + 0.3f;
}

}  // namespace tv
