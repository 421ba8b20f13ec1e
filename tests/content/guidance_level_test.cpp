// Guidance on the real city: the finish arrow over the driven vehicle, seen through the real
// camera and display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/dev_commands.h"
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"
#include "test_support.h"
#include "vehicles/CarTypes.h"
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
// what it draws never lands on the vehicle or on the display's controls, and it is in view.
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
            const bool heavy = isHeavyVehicle(g.L.spawn->rdmveh);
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
                for (const auto& [name, box] : display)
                    EXPECT_FALSE(a.overlaps(box)) << "arrow " << a << " " << name << " " << box;
            }
            fi.target = g.L.spawn->specficfinisher;
            g.finishTrip();
        }
        EXPECT_EQ(kinds.size(), 2u) << "small and heavy vehicles were both driven";
    }
}

}  // namespace
