// Guidance on the real city: the finish arrow over the driven vehicle, seen through the real
// camera and display, and the minimap's route and finish marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/dev_commands.h"
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"
#include "shell/minimapCamera.h"
#include "shell/minimapGuide.h"
#include "test_support.h"
#include "vehicles/finishIndicator.h"

using namespace tv;

namespace {

// A rectangle in pixels of the 1280 x 720 display, y down.
struct Rect {
    float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
    float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();
    bool behindCamera = false;
    bool empty() const { return x0 > x1; }
    void add(float x, float y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool overlaps(const Rect& o) const {
        return !empty() && !o.empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool onScreen() const { return !empty() && x0 >= 0 && y0 >= 0 && x1 <= 1280 && y1 <= 720; }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "[" << r.x0 << ", " << r.y0 << " .. " << r.x1 << ", " << r.y1 << "]";
}

// Where a renderer's triangles land on the display: every vertex through the camera.
void addDrawn(Rect& r, const Renderer& rend, const Camera& cam) {
    if (!rend.mesh || !rend.isActiveAndEnabled()) return;
    if (!(cam.cullingMask & (1u << rend.gameObject().layer()))) return;
    const Mat4 m = rend.transform().localToWorldMatrix();
    for (const Vec3& p : rend.mesh->positions) {
        const Vec3 v = cam.WorldToViewportPoint(Vec3(m * Vec4(p, 1)));
        if (v.z <= cam.nearClipPlane) r.behindCamera = true;
        r.add(v.x * 1280, (1 - v.y) * 720);
    }
}

Rect uiRect(const UIElement& e) {
    const Vec2 c = e.canvasCenter();
    Rect r;
    r.add(640 + c.x - e.size.x * 0.5f, 360 - c.y - e.size.y * 0.5f);
    r.add(640 + c.x + e.size.x * 0.5f, 360 - c.y + e.size.y * 0.5f);
    return r;
}

// The real game on the city, a run started from the main menu in the given camera mode
// (0 third person, 1 top-down), as a player picks it in the options.
struct Game {
    tvtest::World w;
    GameLevel L;
    explicit Game(std::uint32_t clock, int cameraMode = 0) : w(clock), L(buildGameLevel(*w.scene)) {
        w.run(2.2f);
        w.frames(1);
        L.shell.gameMonitor->updateCameraType(cameraMode);
        L.shell.gameMonitor->startGame();
        w.frames(3);
    }
    GameObject* car() const { return L.run->currentActveh.get(); }
    Camera& cam() const { return *Camera::main(*w.scene); }
    // The trip's vehicle onto its finish, and on to the next trip.
    void finishTrip() {
        std::string why;
        ASSERT_TRUE(dev::teleportToFinish(*w.scene, why)) << why;
        w.run(1.0f);
    }
};

// The arrow turned every way round the vehicle, small and heavy vehicles, both camera modes:
// what it draws never lands on the vehicle, on the display's controls or (finish ahead) on the
// road 20-40 m ahead, and it is in view.
TEST(GuidanceLevel, ArrowStaysClearOfTheVehicleAndTheDisplayInBothCameraModes) {
    for (int mode : {0, 1}) {
        Game g(4242, mode);
        finishIndicator& fi = *g.L.indicator;
        Renderer* arrow = fi.arrow->GetComponentInChildren<Renderer>();
        ASSERT_NE(arrow, nullptr);
        std::vector<std::pair<std::string, Rect>> display;
        for (UIElement* e : g.L.shell.gameUI->GetComponentsInChildren<UIElement>())
            if (e->isActiveAndEnabled() && !dynamic_cast<Text*>(e))
                display.push_back({e->gameObject().name(), uiRect(*e)});
        ASSERT_GE(display.size(), 7u) << "minimap, pause, pedals and plates";

        GameObject* aim = g.w.scene->CreateGameObject("aim");
        std::set<bool> kinds;
        for (int trip = 0; trip < 12 && kinds.size() < 2; ++trip) {
            GameObject* car = g.car();
            ASSERT_NE(car, nullptr);
            const bool heavy = g.L.spawn->heavyVehicle(g.L.spawn->rdmveh);
            kinds.insert(heavy);
            g.w.run(1.5f);  // the camera settles behind the new vehicle
            for (int bearing = 0; bearing < 360; bearing += 45) {
                const Vec3 dir = quatFromEuler(Vec3(0, static_cast<float>(bearing), 0)) *
                                 car->transform().forward();
                aim->transform().setPosition(car->transform().position() + dir * 200.0f);
                fi.target = aim;
                g.w.run(0.5f);
                Rect a, v;
                addDrawn(a, *arrow, g.cam());
                for (Renderer* r : car->GetComponentsInChildren<Renderer>())
                    if (!r->transform().IsChildOf(fi.transform())) addDrawn(v, *r, g.cam());
                SCOPED_TRACE((heavy ? "heavy " : "small ") + car->name() +
                             (mode ? ", top-down" : ", third person") + ", finish at " +
                             std::to_string(bearing) + " degrees");
                EXPECT_FALSE(a.behindCamera);
                EXPECT_TRUE(a.onScreen()) << "arrow " << a;
                EXPECT_FALSE(a.overlaps(v)) << "arrow " << a << " vehicle " << v;
                if (bearing == 0) {
                    // The finish straight ahead: the road the driver looks down stays clear.
                    Rect road;
                    const Vec3 f = glm::normalize(Vec3(dir.x, 0, dir.z));
                    const Vec3 side(f.z, 0, -f.x);
                    for (float s = 20; s <= 40; s += 5)
                        for (float x : {-3.0f, 3.0f}) {
                            const Vec3 p = car->transform().position() + f * s + side * x;
                            const Vec3 q = g.cam().WorldToViewportPoint(p);
                            road.add(q.x * 1280, (1 - q.y) * 720);
                        }
                    EXPECT_FALSE(a.overlaps(road)) << "arrow " << a << " road ahead " << road;
                }
                for (const auto& [name, box] : display)
                    EXPECT_FALSE(a.overlaps(box)) << "arrow " << a << " " << name << " " << box;
            }
            fi.target = g.L.spawn->specficfinisher;
            g.finishTrip();
        }
        EXPECT_EQ(kinds.size(), 2u) << "small and heavy vehicles were both driven";
    }
}

// A segment in the ground plane against a box's footprint (slab test).
bool crossesFootprint(const Vec3& a, const Vec3& b, const Bounds& box, float shrink) {
    const Vec2 lo(box.min.x + shrink, box.min.z + shrink),
        hi(box.max.x - shrink, box.max.z - shrink);
    if (lo.x >= hi.x || lo.y >= hi.y) return false;
    const Vec2 p(a.x, a.z), d(b.x - a.x, b.z - a.z);
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 2; ++k) {
        if (std::fabs(d[k]) < 1e-6f) {
            if (p[k] <= lo[k] || p[k] >= hi[k]) return false;
            continue;
        }
        float u = (lo[k] - p[k]) / d[k], w = (hi[k] - p[k]) / d[k];
        if (u > w) std::swap(u, w);
        t0 = std::max(t0, u);
        t1 = std::min(t1, w);
        if (t0 >= t1) return false;
    }
    return true;
}

float distanceToLine(const std::vector<Vec3>& line, const Vec3& p) {
    float best = 1e9f;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec2 a(line[i].x, line[i].z), b(line[i + 1].x, line[i + 1].z), q(p.x, p.z);
        const Vec2 ab = b - a;
        const float l2 = glm::dot(ab, ab);
        const float t = l2 > 0 ? std::clamp(glm::dot(q - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(a + ab * t - q));
    }
    return best;
}

// The driven vehicle held in place by hand from here on, at p facing `heading`.
void placeCar(Game& g, const Vec3& p, const Vec3& heading) {
    GameObject* car = g.car();
    auto* body = car->GetComponent<Rigidbody>();
    body->setIsKinematic(true);
    car->transform().setPositionAndRotation(p, lookRotation(Vec3(heading.x, 0, heading.z)));
}

// The finish anywhere round the map: the marker sits on the map's edge (inset by its own
// size), on the line from the vehicle to the finish, pointing at the finish; once the finish
// is on the map the marker goes and the finish's own locator shows.
TEST(GuidanceLevel, MinimapHoldsAnOffMapFinishAtItsEdgePointingTheWay) {
    Game g(777);
    minimapGuide& guide = *g.L.guide;
    finishIndicator& fi = *g.L.indicator;
    GameObject* marker = guide.edgeMarker.get();
    ASSERT_NE(marker, nullptr);
    Camera& map = *g.L.shell.minimap->GetComponent<Camera>();
    // Somewhere in the middle of town, so the map is centred on the vehicle.
    placeCar(g, Vec3(-170, g.car()->transform().position().y, -60), Vec3(1, 0, 1));
    g.w.run(2.0f);
    // The map turns with the main view: where the view looks is up on the map.
    {
        const Vec3 look = g.cam().transform().forward();
        const Vec3 p = g.car()->transform().position();
        const Vec3 a = map.WorldToViewportPoint(p);
        const Vec3 b =
            map.WorldToViewportPoint(p + glm::normalize(Vec3(look.x, 0, look.z)) * 20.0f);
        EXPECT_GT(glm::normalize(Vec2(b) - Vec2(a)).y, 0.999f);
    }
    GameObject* aim = g.w.scene->CreateGameObject("aim");
    fi.target = aim;
    const float half = map.orthographicSize;
    const Vec3 c = g.L.shell.minimap->transform().position();
    const Vec3 right =
        glm::normalize(Vec3(map.transform().right().x, 0, map.transform().right().z));
    const Vec3 up = glm::normalize(Vec3(map.transform().up().x, 0, map.transform().up().z));
    struct Case {
        Vec2 onMap;  // (m) the finish in the map's frame: right, up
        bool marker;
    } cases[] = {{{0, 300}, true},  {{250, 250}, true}, {{400, -30}, true}, {{-80, -500}, true},
                 {{-70, 10}, true}, {{0, 62}, true},    {{20, -30}, false}, {{0, 50}, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE("finish at " + std::to_string(k.onMap.x) + ", " + std::to_string(k.onMap.y));
        aim->transform().setPosition(c + right * k.onMap.x + up * k.onMap.y);
        g.w.frames(2);
        ASSERT_EQ(marker->activeSelf(), k.marker);
        if (!k.marker) continue;
        // In the map's picture: 0..1 across, y up.
        const Vec3 m = map.WorldToViewportPoint(marker->transform().position());
        const Vec3 f = map.WorldToViewportPoint(aim->transform().position());
        const Vec3 v = map.WorldToViewportPoint(g.car()->transform().position());
        const float edge = 0.5f - minimapGuide::kEdgeInset / (2 * half);
        EXPECT_NEAR(std::max(std::fabs(m.x - 0.5f), std::fabs(m.y - 0.5f)), edge, 0.005f)
            << "on the edge";
        const Vec2 toFinish = glm::normalize(Vec2(f) - Vec2(v));
        const Vec2 toMarker = glm::normalize(Vec2(m) - Vec2(v));
        EXPECT_GT(glm::dot(toFinish, toMarker), 0.9995f) << "between the vehicle and the finish";
        const Vec3 tip = map.WorldToViewportPoint(marker->transform().position() +
                                                  marker->transform().forward() * 10.0f);
        EXPECT_GT(glm::dot(glm::normalize(Vec2(tip) - Vec2(m)), toFinish), 0.9995f)
            << "pointing at the finish";
    }
}

// Real trips: the route runs along the streets from the vehicle to the finish; driving along
// it keeps it; leaving it by another street, or turning round on it, brings a new one from
// where the vehicle is, and the drawn line follows.
TEST(GuidanceLevel, RouteFollowsTheStreetsAndIsFoundAgainWhenTheVehicleLeavesIt) {
    Game g(31337);
    minimapGuide& guide = *g.L.guide;
    const auto* blocks = g.L.city.root->GetComponent<Occluders>();
    ASSERT_NE(blocks, nullptr);
    ASSERT_GT(blocks->boxes.size(), 100u);
    Renderer* line = guide.routeLine.get();
    auto throughBlocks = [&](const std::vector<Vec3>& r) {
        int n = 0;
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            for (const Bounds& b : blocks->boxes) n += crossesFootprint(r[i], r[i + 1], b, 0.5f);
        return n;
    };
    for (int trip = 0; trip < 4; ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        g.w.frames(2);
        const std::vector<Vec3> r = guide.route();
        ASSERT_GE(r.size(), 2u);
        const Vec3 finish = g.L.spawn->specficfinisher->transform().position();
        EXPECT_LT(glm::distance(Vec2(r.back().x, r.back().z), Vec2(finish.x, finish.z)), 0.01f);
        EXPECT_LT(distanceToLine(r, g.car()->transform().position()), 12.0f);
        EXPECT_GT(RoadGraph::length(r), 140.0f) << "finishes are at least 150 away";
        EXPECT_EQ(throughBlocks(r), 0);
        EXPECT_TRUE(line->gameObject().activeSelf());
        g.finishTrip();
    }

    // Along the line, 4 m a frame-step: the same route, and the line starts at the vehicle.
    const int found = guide.routesFound();
    std::vector<Vec3> r = guide.route();
    float along = 0;
    Vec3 at = r[0];
    for (std::size_t i = 0; i + 1 < r.size() && along < 120; ++i) {
        const Vec3 dir = r[i + 1] - r[i];
        const float len = glm::length(Vec2(dir.x, dir.z));
        for (float s = 0; s < len; s += 4, along += 4) {
            at = r[i] + dir * (s / len);
            placeCar(g, at, dir);
            g.w.frames(6);
        }
    }
    EXPECT_EQ(guide.routesFound(), found) << "kept while driven along";
    auto nearestDrawn = [&](const Vec3& p) {
        float best = 1e9f;
        for (const Vec3& q : line->mesh->positions)
            best = std::min(best, glm::length(Vec2(q.x - p.x, q.z - p.z)));
        return best;
    };
    EXPECT_LT(nearestDrawn(at), 6.0f) << "the line starts at the vehicle";
    EXPECT_GT(nearestDrawn(r[0]), 20.0f) << "and no longer shows the way behind it";

    // Off along another street: a lane 40 to 80 m away, well clear of the route.
    const RoadGraph& roads = *g.L.city.roads;
    Vec3 off(0), offDir(0);
    for (const RoadGraph::Lane& lane : roads.lanes()) {
        for (std::size_t i = 0; i + 1 < lane.points.size() && offDir == Vec3(0); ++i) {
            const Vec3 p = lane.points[i];
            const float d = glm::length(Vec2(p.x - at.x, p.z - at.z));
            if (d > 40 && d < 80 && distanceToLine(r, p) > 30) {
                off = p;
                offDir = lane.points[i + 1] - p;
            }
        }
        if (offDir != Vec3(0)) break;
    }
    ASSERT_NE(offDir, Vec3(0));
    placeCar(g, off, offDir);
    g.w.run(1.5f);
    EXPECT_EQ(guide.routesFound(), found + 1) << "found again from the other street";
    r = guide.route();
    EXPECT_LT(distanceToLine(r, off), 12.0f);
    EXPECT_EQ(throughBlocks(r), 0);
    EXPECT_LT(nearestDrawn(off), 6.0f) << "and drawn from there";

    // Turned round on the line and driven back along it at 20 km/h.
    ASSERT_GE(r.size(), 3u);
    std::size_t k = 0;
    for (float a = 0; k + 2 < r.size() && a < 40; ++k)
        a += glm::length(Vec2(r[k + 1].x - r[k].x, r[k + 1].z - r[k].z));
    Vec3 p = r[k];
    const Vec3 back = glm::normalize(r[k - 1] - r[k]);
    for (int f = 0; f < 150 && guide.routesFound() == found + 1; ++f) {
        p += back * (5.5f / 60);
        placeCar(g, p, back);
        g.w.frames(1);
    }
    EXPECT_EQ(guide.routesFound(), found + 2) << "found again after turning round";
}

}  // namespace
