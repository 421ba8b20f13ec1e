#include "shell/minimapGuide.h"

#include <algorithm>
#include <cmath>

#include "content/meshes.h"
#include "gameplay/spawner.h"
#include "platform/log.h"
#include "platform/render.h"
#include "shell/minimapCamera.h"
#include "vehicles/finishIndicator.h"

namespace tv {

namespace {

Vec2 flat(const Vec3& v) {
    return {v.x, v.z};
}

// Nearest point of segment a-b to p in the ground plane: its share along and its distance.
float project(const Vec3& a, const Vec3& b, const Vec3& p, float* dist) {
    const Vec2 ab = flat(b) - flat(a);
    const float len2 = glm::dot(ab, ab);
    float t = len2 > 1e-9f ? glm::dot(flat(p) - flat(a), ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    *dist = glm::length(flat(a) + ab * t - flat(p));
    return t;
}

}  // namespace

void minimapGuide::hideAll() {
    if (GameObject* m = edgeMarker.get()) m->SetActive(false);
    if (GameObject* m = vehicleMarker.get()) m->SetActive(false);
    if (Renderer* r = routeLine.get()) r->gameObject().SetActive(false);
}

void minimapGuide::OnDisable() {
    hideAll();
    route_.clear();
    forVehicle_ = nullptr;
    forFinish_ = nullptr;
}

void minimapGuide::LateUpdate() {
    minimapCamera* mc = miniCam.get();
    spawner* sp = Spawner.get();
    finishIndicator* fi = sp ? sp->finInd.get() : nullptr;
    GameObject* vehicle = mc ? mc->target.get() : nullptr;
    GameObject* finish = fi ? fi->target.get() : nullptr;
    if (!vehicle || !finish || !vehicle->activeInHierarchy()) {
        hideAll();
        return;
    }
    const Vec3 v = vehicle->transform().position();
    const Vec3 f = finish->transform().position();
    placeEdgeMarker(v, f);
    if (GameObject* you = vehicleMarker.get()) {
        Vec3 h = vehicle->transform().forward();
        h.y = 0;
        if (glm::length(h) > 1e-3f)
            you->transform().setPositionAndRotation(Vec3(v.x, kMarkerHeight + 1, v.z),
                                                    lookRotation(glm::normalize(h)));
        you->SetActive(true);
    }

    const float dt = scene().time().deltaTime;
    sinceSearch_ += dt;
    if (vehicle != forVehicle_.get() || finish != forFinish_.get()) {
        // A new trip: its own route, found at once.
        forVehicle_ = vehicle;
        forFinish_ = finish;
        found_ = 0;
        route_.clear();
        lastPos_ = v;
        findRoute(*vehicle, f);
    } else if (route_.empty()) {
        if (sinceSearch_ >= kRetry) findRoute(*vehicle, f);
    } else {
        followRoute(*vehicle, dt);
    }
    lastPos_ = v;
    if (Renderer* r = routeLine.get()) {
        r->gameObject().SetActive(!route_.empty());
        if (!route_.empty() && glm::length(flat(v) - flat(drawnFrom_)) > 1.5f) drawLine(v);
    }
}

bool minimapGuide::findRoute(GameObject& vehicle, const Vec3& finish) {
    sinceSearch_ = 0;
    offFor_ = wrongFor_ = 0;
    along_ = 0;
    drawnFrom_ = Vec3(1e9f);
    if (!roads) return false;
    const spawner* sp = Spawner.get();
    RoadGraph::RouteOptions opt;
    opt.heading = vehicle.transform().forward();
    opt.allowNarrow = sp && !sp->heavyVehicle(sp->rdmveh);
    const Vec3 from = vehicle.transform().position();
    std::vector<Vec3> r = roads->route(from, finish, opt);
    // Facing no lane (across a junction, in a bay): any lane near will do.
    if (r.empty()) {
        opt.heading.reset();
        r = roads->route(from, finish, opt);
    }
    if (r.empty()) {
        Log::info("minimap: no way along the streets to the finish from here");
        return false;
    }
    if (glm::length(flat(r.back()) - flat(finish)) > 1) r.push_back(finish);
    route_ = std::move(r);
    ++found_;
    return true;
}

void minimapGuide::followRoute(GameObject& vehicle, float dt) {
    const Vec3 p = vehicle.transform().position();
    // Where the vehicle is along the line: searched a little behind and some way ahead of
    // where it was, so a route that comes back past itself is not cut short.
    float best = 1e9f;
    std::size_t bestSeg = along_;
    float ahead = 0;
    const std::size_t first = along_ > 2 ? along_ - 2 : 0;
    for (std::size_t i = first; i + 1 < route_.size(); ++i) {
        float d = 0;
        project(route_[i], route_[i + 1], p, &d);
        if (d < best) {
            best = d;
            bestSeg = i;
        }
        if (i >= along_) ahead += glm::length(flat(route_[i + 1]) - flat(route_[i]));
        if (ahead > 80) break;
    }
    along_ = bestSeg;

    offFor_ = best > kOffRoute ? offFor_ + dt : 0;
    // Driving against the line (turned round): a new way from where it now faces.
    const Vec2 moved = flat(p) - flat(lastPos_);
    const Vec2 seg = flat(route_[along_ + 1]) - flat(route_[along_]);
    const float segLen = glm::length(seg);
    const bool against = dt > 0 && segLen > 1e-3f && glm::length(moved) > 2.0f * dt &&
                         glm::dot(moved, seg) < -0.5f * glm::length(moved) * segLen;
    wrongFor_ = against ? wrongFor_ + dt : 0;
    if ((offFor_ >= kOffRouteTime || wrongFor_ >= kWrongWayTime) && sinceSearch_ >= kRetry) {
        std::vector<Vec3> old = std::move(route_);
        GameObject* finish = forFinish_.get();
        if (!finish || !findRoute(vehicle, finish->transform().position())) {
            route_ = std::move(old);  // keep showing the old way until a new one is found
            offFor_ = wrongFor_ = 0;
        }
    }
}

void minimapGuide::drawLine(const Vec3& from) {
    Renderer* r = routeLine.get();
    if (!r || route_.size() < 2) return;
    drawnFrom_ = from;
    // From the vehicle's place on the line onwards.
    std::vector<Vec3> pts;
    float d = 0;
    const std::size_t i0 = std::min(along_, route_.size() - 2);
    const float t = project(route_[i0], route_[i0 + 1], from, &d);
    pts.push_back(route_[i0] + (route_[i0 + 1] - route_[i0]) * t);
    for (std::size_t i = i0 + 1; i < route_.size(); ++i) pts.push_back(route_[i]);

    MeshBuilder mb;
    const Vec3 up(0, 1, 0);
    auto ribbon = [&](float half, float y, const Color& c) {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            Vec3 a = pts[i], b = pts[i + 1];
            a.y = b.y = y;
            Vec3 dir = b - a;
            const float len = glm::length(dir);
            if (len < 1e-3f) continue;
            dir /= len;
            const Vec3 side = glm::cross(dir, up) * half;
            // Stretched by half a width at both ends, so bends close without gaps.
            a -= dir * half;
            b += dir * half;
            mb.quad(a - side, a + side, b + side, b - side, up, c);
        }
    };
    // A dark rim under a bright line: it shows on asphalt, pavements and roofs alike.
    ribbon(kLineHalfWidth * 1.6f, kLineHeight - 0.5f, Color(0.02f, 0.12f, 0.3f));
    ribbon(kLineHalfWidth, kLineHeight, Color(0.2f, 0.8f, 1.0f));
    r->mesh = mb.build("route line");
}

void minimapGuide::placeEdgeMarker(const Vec3& vehicle, const Vec3& finish) {
    GameObject* marker = edgeMarker.get();
    minimapCamera* mc = miniCam.get();
    Camera* cam = mc ? mc->GetComponent<Camera>() : nullptr;
    if (!marker || !cam) return;
    const Transform& ct = mc->transform();
    // The map's frame: its right and up on the ground, half its size each way.
    Vec3 right = ct.right(), upMap = ct.up();
    right.y = upMap.y = 0;
    if (glm::length(right) < 1e-4f || glm::length(upMap) < 1e-4f) return;
    right = glm::normalize(right);
    upMap = glm::normalize(upMap);
    const float hh = cam->orthographicSize, hw = hh * cam->aspect;
    const Vec3 c = ct.position();
    auto toMap = [&](const Vec3& p) {
        return Vec2(glm::dot(p - c, right), glm::dot(p - c, upMap));
    };
    const Vec2 fm = toMap(finish);
    // The finish's own locator shows while most of it is on the map.
    constexpr float kShown = 3;
    if (std::fabs(fm.x) <= hw - kShown && std::fabs(fm.y) <= hh - kShown) {
        marker->SetActive(false);
        return;
    }
    // From the vehicle (held inside the frame) towards the finish, to the inset frame.
    const Vec2 lim(hw - kEdgeInset, hh - kEdgeInset);
    const Vec2 o = glm::clamp(toMap(vehicle), -lim, lim);
    const Vec2 dir = fm - o;
    const float len = glm::length(dir);
    if (len < 1e-3f) return;
    float t = 1e9f;
    for (int k = 0; k < 2; ++k)
        if (std::fabs(dir[k]) > 1e-6f)
            t = std::min(t, ((dir[k] > 0 ? lim[k] : -lim[k]) - o[k]) / dir[k]);
    const Vec2 at = o + dir * std::max(t, 0.0f);
    Vec3 pos = c + right * at.x + upMap * at.y;
    pos.y = kMarkerHeight;
    const Vec3 way = right * dir.x + upMap * dir.y;
    marker->transform().setPositionAndRotation(pos, lookRotation(glm::normalize(way)));
    marker->SetActive(true);
}

void minimapGuide::OnCloned(const CloneMap& m) {
    m.fix(miniCam);
    m.fix(Spawner);
    m.fix(edgeMarker);
    m.fix(vehicleMarker);
    m.fix(routeLine);
}

}  // namespace tv
