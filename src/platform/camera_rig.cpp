#include "platform/camera_rig.h"

#include <algorithm>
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

Vec3 CameraKeepOut::pushedOut(Vec3 p, float margin) const {
    for (const Sphere& s : spheres_) {
        const float R = s.radius + margin;
        const Vec3 d = p - s.center;
        const float len = glm::length(d);
        if (len >= R) continue;
        p = s.center + (len > 1e-4f ? d / len : Vec3(0, 1, 0)) * R;
    }
    return p;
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

void CameraRig::follow(const CameraRigData& d, float dt, bool behindTarget, bool avoidBuildings) {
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
    float kz = approach(dt, d.followSpeed);
    pitch_ += (pitchGoal_ - pitch_) * kz;
    dist_ += (distGoal_ - dist_) * kz;

    Quat rot = quatFromEuler(Vec3(pitch_, yaw_, 0));
    Vec3 back = rot * Vec3(0, 0, -1);
    float allowed = dist_;
    const float r = std::max(d.collisionRadius, 0.01f);
    const CameraKeepOut* keepOut = avoidBuildings ? scene().system<CameraKeepOut>() : nullptr;
    if (avoidBuildings) {
        // A sphere of the camera's size swept back from the look-at point: the first thing
        // it meets, other than the followed vehicle itself, is where the camera must stop.
        if (PhysicsWorld* pw = PhysicsWorld::of(scene())) {
            RaycastHit hit;
            const Rigidbody* own = target->GetComponentInParent<Rigidbody>();
            if (pw->SphereCast(pivot_, r, back, hit, dist_, kDefaultRaycastLayers,
                               QueryTriggerInteraction::Ignore, own))
                allowed = std::max(hit.distance, 0.3f);
        }
        // Tree crowns have no collider (vehicles drive under them); the camera stops before
        // them all the same.
        if (keepOut)
            allowed =
                std::min(allowed, std::max(keepOut->clearDistance(pivot_, back, r, dist_), 0.3f));
    }
    // Pull in at once (never inside a wall), ease back out.
    if (allowed < shownDist_)
        shownDist_ = allowed;
    else
        shownDist_ += (allowed - shownDist_) * kz;
    Vec3 at = pivot_ + back * shownDist_;
    if (keepOut) {
        // With the look-at point inside a crown, out to its surface, still looking at it.
        const Vec3 out = keepOut->pushedOut(at, r);
        if (out != at && glm::length(pivot_ - out) > 1e-3f) rot = lookRotation(pivot_ - out);
        at = out;
    }
    transform().setPositionAndRotation(at, rot);
}

void CameraRig::firstPerson(const CameraRigData& d) {
    Transform& tt = target->transform();
    Quat rot = tt.rotation() * quatFromEuler(Vec3(pitch_ - d.pitch, 0, 0));
    transform().setPositionAndRotation(tt.TransformPoint(Vec3(0, d.height, 0)), rot);
}

void CameraRig::LateUpdate() {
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
    if (!(lastTarget_ == target)) {
        // A new target is a cut, not a flight across the city.
        lastTarget_ = target;
        snap = true;
    }
    if (snap) {
        pivot_ = t->transform().position() + Vec3(0, d.height, 0);
        lastTargetPos_ = t->transform().position();
        pitch_ = pitchGoal_;
        dist_ = shownDist_ = distGoal_;
    }

    if (auto* cam = GetComponent<Camera>()) cam->fieldOfView = d.fieldOfView;
    applyPointer(d);
    switch (mode) {
        case ThirdPerson:
            follow(d, snap ? 1e3f : dt, true, true);
            break;
        case FirstPerson:
            firstPerson(d);
            break;
        case Strategy:
        case TopDown:
            follow(d, snap ? 1e3f : dt, false, false);
            break;
        default:
            break;  // no behaviour for unknown modes
    }
}

}  // namespace tv
