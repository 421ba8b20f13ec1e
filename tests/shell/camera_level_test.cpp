// The camera and the loss feedback on the real city: where the camera stands at trip starts,
// against walls and downtown from above, and what each way of losing shows and says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/dev_commands.h"
#include "content/autopilot_route.h"
#include "content/city_plan.h"
#include "content/level.h"
#include "gameplay/Autopilot.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/audio.h"
#include "platform/camera_rig.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "shell/NoseMark.h"
#include "test_support.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

using namespace tv;

namespace {

// The assembled game, a run under way.
struct Game {
    tvtest::World w;
    GameLevel L;
    explicit Game(int cameraEntry = 0, std::uint32_t clock = 1000) : w(clock) {
        L = buildGameLevel(*w.scene);
        w.run(2.2f);
        if (cameraEntry != 0) L.shell.gameMonitor->cameraDropDown->setValue(cameraEntry);
        w.frames(1);
        L.shell.gameMonitor->startGame();
        nextTrip();
    }
    ~Game() { w.scene.reset(); }
    VehsMonitor& run() const { return *L.run; }
    CameraRig& rig() const { return *L.shell.cameraRig; }
    GameObject& car() const { return *run().currentActveh; }
    // Steps until the spawner's vehicle has become the trip's.
    void nextTrip() {
        for (int f = 0; f < 10 && (run().activate || !run().currentActveh || !run().startCountDown);
             ++f)
            w.frames(1);
    }
    // Ends this trip at its finish and steps into the next.
    void finishTrip() {
        run().currentCarEvents->arriveAtFinish();
        GameObject* was = &car();
        for (int f = 0; f < 10 && run().currentActveh.get() == was; ++f) w.frames(1);
        nextTrip();
    }
    Vec3 camPos() const { return rig().transform().position(); }
    Vec3 camFwd() const { return rig().transform().forward(); }
};

Vec3 flat(Vec3 v) {
    v.y = 0;
    const float l = glm::length(v);
    return l > 1e-5f ? v / l : v;
}

// The vehicle's body box in its own axes, from its solid colliders.
Bounds bodyBox(GameObject& car) {
    Bounds b{Vec3(1e9f), Vec3(-1e9f)};
    for (Collider* c : car.GetComponentsInChildren<Collider>())
        if (!c->isTrigger() && c->attachedRigidbody() == car.GetComponent<Rigidbody>()) {
            const Bounds cb = c->boundsIn(car.transform());
            b.Encapsulate(cb.min);
            b.Encapsulate(cb.max);
        }
    return b;
}

// Is p within `grow` of the vehicle's body?
bool inVehicle(GameObject& car, const Vec3& p, float grow) {
    Bounds b = bodyBox(car);
    b.min -= Vec3(grow);
    b.max += Vec3(grow);
    return b.Contains(car.transform().InverseTransformPoint(p));
}

// Does a straight look from the camera reach the vehicle's roof, front and back?
bool seesVehicle(Game& g) {
    GameObject& car = g.car();
    const Bounds b = bodyBox(car);
    const Vec3 c = b.center();
    PhysicsWorld* pw = PhysicsWorld::of(*g.w.scene);
    const Rigidbody* own = car.GetComponent<Rigidbody>();
    for (const Vec3 local : {Vec3(c.x, b.max.y, c.z), Vec3(c.x, b.max.y, b.max.z - 0.3f),
                             Vec3(c.x, b.max.y, b.min.z + 0.3f)}) {
        const Vec3 p = car.transform().TransformPoint(local), eye = g.camPos();
        RaycastHit hit;
        if (pw->Raycast(eye, p - eye, hit, glm::length(p - eye) - 0.05f, kDefaultRaycastLayers,
                        QueryTriggerInteraction::Ignore, own))
            return false;
    }
    return true;
}

// Holds the trip's vehicle still at a pose of our choosing.
void putCar(Game& g, const Vec3& at, const Vec3& heading) {
    GameObject& car = g.car();
    if (auto* rb = car.GetComponent<Rigidbody>()) rb->setIsKinematic(true);
    car.transform().setPositionAndRotation(at, lookRotation(flat(heading)));
}

TEST(CameraLevel, EveryTripStartsBehindTheVehicleLookingAlongItsHeading) {
    // Many trips: small and heavy vehicles, street spawn points and parking bays, in both
    // the wide open and against the pavement's buildings.
    Game g;
    int lifted = 0, heavy = 0;
    for (int trip = 0; trip < 40; ++trip) {
        SCOPED_TRACE("trip " + std::to_string(trip) + ", vehicle " +
                     std::to_string(g.L.spawn->rdmveh));
        GameObject& car = g.car();
        g.w.frames(1);
        const Vec3 heading = flat(car.transform().forward());
        const Vec3 rel = g.camPos() - car.transform().position();
        EXPECT_GT(glm::dot(flat(g.camFwd()), heading), 0.97f) << "looks along the heading";
        EXPECT_GT(-glm::dot(flat(rel), heading), 0.97f) << "stands behind the vehicle";
        EXPECT_FALSE(inVehicle(car, g.camPos(), 0.2f));
        EXPECT_TRUE(seesVehicle(g));
        lifted += g.rig().lift() > 1;
        heavy += g.L.spawn->heavyVehicle(g.L.spawn->rdmveh);
        g.finishTrip();
    }
    EXPECT_GT(heavy, 0);
    EXPECT_LT(lifted, 10) << "most trips start with room behind the vehicle";
}

TEST(CameraLevel, ATowedTrailerIsPartOfTheVehicleTheCameraKeepsOutOf) {
    Game g;
    int tow = -1;
    for (int i = 0; i < static_cast<int>(g.L.templates.size()); ++i)
        if (g.L.templates[i]->GetComponent<TrackerShadow>()->trailer) tow = i;
    ASSERT_GE(tow, 0);
    // Set out at a street spawn point as the spawner would, and given to the camera.
    Transform& spot = *g.L.spawn->transform().GetChild(0)->GetChild(150);
    GameObject* veh = g.w.scene->Instantiate(*g.L.templates[tow], spot.position(), spot.rotation(),
                                             &g.L.spawn->transform());
    g.L.shell.cameraMonitor->CameraUpdate(tow, veh, veh->GetComponent<CarEvents>()->heavy);
    Rigidbody* trailer = veh->GetComponent<TrackerShadow>()->trailerBody.get();
    ASSERT_NE(trailer, nullptr);
    for (int f = 0; f < 90; ++f) {
        g.w.frames(1);
        ASSERT_FALSE(inVehicle(*veh, g.camPos(), 0.2f)) << "frame " << f;
        ASSERT_FALSE(inVehicle(trailer->gameObject(), g.camPos(), 0.2f)) << "frame " << f;
    }
    const Vec3 rel = g.camPos() - veh->transform().position();
    EXPECT_GT(glm::length(rel), g.rig().data.rpg->distance - 0.5f)
        << "the trailer does not pull the camera in";
}

TEST(CameraLevel, LampPostsDoNotPullTheCameraIn) {
    Game g;
    g.run().timer = 1000;
    const CameraRigData& d = *g.rig().data.rpg;
    const CameraKeepOut* crowns = g.w.scene->system<CameraKeepOut>();
    int tried = 0;
    for (const City::Prop& post : g.L.city.props) {
        if (post.kind != City::Prop::Kind::Post || glm::length(post.toRoad) < 0.5f) continue;
        // The vehicle along the street, the post 3 m straight behind it, in the camera's way.
        const Vec3 along(-post.toRoad.z, 0, post.toRoad.x);
        const Vec3 at = Vec3(post.base.x, 0.15f, post.base.z) + along * 3.0f;
        const Vec3 pivot = at + Vec3(0, d.height, 0);
        const Vec3 back = quatFromEuler(Vec3(d.pitch, std::atan2(along.x, along.z) * kRad2Deg, 0)) *
                          Vec3(0, 0, -1);
        if (crowns->clearDistance(pivot, back, d.collisionRadius, d.distance) < d.distance)
            continue;
        SCOPED_TRACE("post at " + std::to_string(post.base.x) + ", " + std::to_string(post.base.z));
        // Without the posts' layer in the way, the camera stands at its full distance; with
        // it, the same post would have pulled it in (so it truly stands in the way).
        const std::uint32_t masks[2] = {g.rig().blockingLayers, kDefaultRaycastLayers};
        float dist[2];
        for (int k = 0; k < 2; ++k) {
            g.rig().blockingLayers = masks[k];
            putCar(g, at, along);
            g.w.run(1.5f);
            dist[k] =
                glm::length(g.camPos() - (g.car().transform().position() + Vec3(0, d.height, 0)));
        }
        g.rig().blockingLayers = masks[0];
        if (dist[1] > d.distance - 0.5f) continue;  // something let it pass anyway
        EXPECT_NEAR(dist[0], d.distance, 0.3f);
        if (++tried == 5) break;
    }
    EXPECT_EQ(tried, 5) << "posts with nothing else behind them";
}

// A building's wall within 40 m of the vehicle, behind it or to a side: where it is and
// which way the vehicle must face to have it at its back.
struct Wall {
    Vec3 heading;
    float distance;
};
bool wallNear(Game& g, Wall& w) {
    GameObject& car = g.car();
    const Vec3 f = flat(car.transform().forward());
    const Vec3 from = car.transform().position() + Vec3(0, 1.0f, 0);
    PhysicsWorld* pw = PhysicsWorld::of(*g.w.scene);
    const Rigidbody* own = car.GetComponent<Rigidbody>();
    for (const Vec3 back : {-f, Vec3(f.z, 0, -f.x), Vec3(-f.z, 0, f.x)}) {
        RaycastHit hit;
        if (!pw->Raycast(from, back, hit, 40, kDefaultRaycastLayers,
                         QueryTriggerInteraction::Ignore, own) ||
            hit.rigidbody || hit.distance < 6 || glm::dot(flat(hit.normal), -back) < 0.8f)
            continue;
        w = {-back, hit.distance};
        // A wall, not a fence: as near 3 m higher up.
        if (pw->Raycast(from + Vec3(0, 3, 0), back, hit, w.distance + 0.5f, kDefaultRaycastLayers,
                        QueryTriggerInteraction::Ignore, own))
            return true;
    }
    return false;
}

TEST(CameraLevel, BackingUpToAWallTheCameraComesInSmoothlyAndStaysOutOfTheVehicle) {
    Game g;
    int walls = 0;
    for (int trip = 0; trip < 30 && walls < 8; ++trip, g.finishTrip()) {
        Wall wall;
        if (!wallNear(g, wall)) continue;
        ++walls;
        SCOPED_TRACE("trip " + std::to_string(trip) + ", vehicle " +
                     std::to_string(g.L.spawn->rdmveh));
        g.run().timer = 1000;
        GameObject& car = g.car();
        const Vec3 heading = wall.heading;
        // Turned with its back to the wall, rolled forward a little: the camera swings behind.
        Vec3 at = car.transform().position();
        for (int f = 0; f < 150; ++f) {
            at += heading * (1.0f / 60.0f);
            putCar(g, at, heading);
            g.w.frames(1);
        }
        wall.distance += 2.5f;
        const float rear = -bodyBox(car).min.z;
        // Backs up at 2 m/s until its rear is 0.3 m from the wall.
        const float travel = wall.distance - rear - 0.3f;
        const int steps = static_cast<int>(travel / (2.0f / 60.0f));
        float maxStep = 0;
        int inside = 0;
        Vec3 prev = g.camPos();
        PhysicsWorld* pw = PhysicsWorld::of(*g.w.scene);
        for (int f = 0; f < steps + 90; ++f) {
            if (f < steps) at -= heading * (2.0f / 60.0f);
            putCar(g, at, heading);
            g.w.frames(1);
            maxStep = std::max(maxStep, glm::length(g.camPos() - prev));
            prev = g.camPos();
            inside += inVehicle(car, g.camPos(), 0.2f);
            // Nor inside the building (a lamp post or trunk it may pass through: those are
            // drawn through, see-through, and do not shove it).
            inside += !pw->OverlapSphere(g.camPos(), 0.15f, g.rig().blockingLayers).empty() &&
                      !inVehicle(car, g.camPos(), 0.5f);
        }
        EXPECT_EQ(inside, 0);
        EXPECT_LT(maxStep, 0.4f) << "no jumps while the vehicle backs at 3 cm a frame";
        EXPECT_TRUE(seesVehicle(g));
        const Vec3 rel = g.camPos() - car.transform().position();
        EXPECT_GT(glm::dot(flat(g.camFwd()), heading), 0.9f) << "still looks the way it faces";
        EXPECT_GT(rel.y, bodyBox(car).max.y) << "over the vehicle, wall at its back";
    }
    EXPECT_GE(walls, 4) << "the trips met enough walls";
}

TEST(CameraLevel, TopDownSeesTheVehicleAmongTheTallestBuildings) {
    Game g(1);
    const RoadGraph& roads = *g.L.city.roads;
    PhysicsWorld* pw = PhysicsWorld::of(*g.w.scene);
    // Lane points ranked by the tallest roof within 14 m: downtown first.
    struct Spot {
        Vec3 at, dir;
        float roof;
    };
    std::vector<Spot> spots;
    for (const auto& lane : roads.lanes()) {
        if (lane.points.size() < 2 || lane.kind == RoadGraph::LaneKind::Narrow) continue;
        for (float along = 5; along < lane.length - 5; along += 10) {
            // The point `along` metres down the lane.
            std::size_t k = 1;
            float left = along;
            while (k + 1 < lane.points.size() &&
                   left > glm::length(lane.points[k] - lane.points[k - 1])) {
                left -= glm::length(lane.points[k] - lane.points[k - 1]);
                ++k;
            }
            const Vec3 dir = flat(lane.points[k] - lane.points[k - 1]);
            const Vec3 p = lane.points[k - 1] + dir * left;
            float roof = 0;
            for (float r : {12.0f, 18.0f, 24.0f})
                for (const Vec3 off :
                     {Vec3(r, 0, 0), Vec3(-r, 0, 0), Vec3(0, 0, r), Vec3(0, 0, -r)}) {
                    RaycastHit hit;
                    if (pw->Raycast(p + off + Vec3(0, 300, 0), Vec3(0, -1, 0), hit, 400))
                        roof = std::max(roof, hit.point.y);
                }
            spots.push_back({p, dir, roof});
        }
    }
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b) { return a.roof > b.roof; });
    // Twelve places at least 40 m apart, the tallest first.
    std::vector<Spot> apart;
    for (const Spot& sp : spots)
        if (std::none_of(apart.begin(), apart.end(),
                         [&](const Spot& o) { return glm::length(o.at - sp.at) < 40; }))
            apart.push_back(sp);
    spots = apart;
    ASSERT_GT(spots.size(), 12u);
    EXPECT_GT(spots[11].roof, 45.0f) << "towers higher than the camera flies";
    g.run().timer = 1000;
    const float farthest = g.rig().data.topDown->distance + 1;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("spot " + std::to_string(i) + " among roofs of " +
                     std::to_string(spots[i].roof) + " m");
        putCar(g, spots[i].at + Vec3(0, 0.05f, 0), spots[i].dir);
        g.w.run(2.5f);
        EXPECT_TRUE(seesVehicle(g));
        EXPECT_LT(glm::length(g.camPos() - g.car().transform().position()), farthest);
    }
}

TEST(CameraLevel, ChangingTheViewDuringARunKeepsTheVehiclesOwnDistance) {
    // From the pause screen: the other mode's slot held the menu view, 110 m out.
    for (int entry : {0, 1}) {
        Game g(entry);
        GameMonitor& gm = *g.L.shell.gameMonitor;
        gm.displayPause();
        g.w.frames(2);
        gm.cameraDropDown->setValue(1 - entry);
        gm.endPause();
        g.w.run(6);
        const CameraRigData& d = *(entry == 1 ? g.rig().data.rpg : g.rig().data.topDown);
        EXPECT_EQ(d.name, "0_small") << "a run's view, not the menu's";
        EXPECT_LT(glm::length(g.camPos() - g.car().transform().position()),
                  d.distance + d.height + 1);
    }
}

TEST(CameraLevel, TreeCrownsNeitherLiftTheViewOverTheVehicleNorPullItOntoTheRoof) {
    // A tree straight behind the vehicle, its crown where the camera stands: on the pavement
    // beside a street, and on the grass between the ring road and the city wall. Leaves are
    // no wall: the camera keeps its distance and its pitch.
    Game g;
    g.run().timer = 1000;
    const CameraRigData& d = *g.rig().data.rpg;
    const CameraKeepOut& crowns = *g.w.scene->system<CameraKeepOut>();
    PhysicsWorld& pw = *PhysicsWorld::of(*g.w.scene);
    const Rigidbody* own = g.car().GetComponent<Rigidbody>();
    auto byTheWall = [&](const Vec3& p) {
        return p.x < kCityMinX + 12 || p.x > kCityMaxX - 12 || p.z < kCityMinZ + 12 ||
               p.z > kCityMaxZ - 12;
    };
    int tried[2] = {0, 0};  // pavement, verge by the wall
    for (const City::Prop& tree : g.L.city.props) {
        if (tree.kind != City::Prop::Kind::Trunk) continue;
        const int kind = byTheWall(tree.base) ? 1 : 0;
        if (tried[kind] == 4) continue;
        for (const Vec3 heading : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)}) {
            Vec3 at = tree.base + heading * 3.5f;
            RaycastHit ground;
            if (!pw.Raycast(at + Vec3(0, 3, 0), Vec3(0, -1, 0), ground, 4, kDefaultRaycastLayers,
                            QueryTriggerInteraction::Ignore, own) ||
                ground.point.y > 0.4f)
                continue;
            at.y = ground.point.y + 0.05f;
            // Room for the vehicle, nothing solid on the way back, a crown on it.
            if (!pw.OverlapSphere(at + Vec3(0, 1.2f, 0), 1.1f, kDefaultRaycastLayers).empty())
                continue;
            const Vec3 pivot = at + Vec3(0, d.height, 0);
            const Vec3 back =
                quatFromEuler(Vec3(d.pitch, std::atan2(heading.x, heading.z) * kRad2Deg, 0)) *
                Vec3(0, 0, -1);
            RaycastHit hit;
            if (pw.SphereCast(pivot, d.collisionRadius + 0.2f, back, hit, d.distance + 1,
                              g.rig().blockingLayers, QueryTriggerInteraction::Ignore, own) ||
                crowns.clearDistance(pivot, back, d.collisionRadius, d.distance) > d.distance - 1)
                continue;
            SCOPED_TRACE(std::string(kind ? "verge" : "pavement") + " tree at " +
                         std::to_string(tree.base.x) + ", " + std::to_string(tree.base.z));
            putCar(g, at, heading);
            float most = 0;
            int inside = 0;
            for (int f = 0; f < 90; ++f) {
                g.w.frames(1);
                most = std::max(most, g.rig().lift());
                inside += inVehicle(g.car(), g.camPos(), 0.2f);
            }
            EXPECT_LT(most, 2.0f) << "not lifted over the vehicle";
            EXPECT_NEAR(glm::length(g.camPos() - (at + Vec3(0, d.height, 0))), d.distance, 0.3f)
                << "not pulled in";
            EXPECT_GT(-glm::dot(flat(g.camPos() - at), heading), 0.97f) << "behind it";
            EXPECT_EQ(inside, 0);
            ++tried[kind];
            break;
        }
    }
    EXPECT_EQ(tried[0], 4) << "pavement trees with a free way back";
    EXPECT_EQ(tried[1], 4) << "trees by the wall with a free way back";
}

TEST(CameraLevel, SwitchingTheViewInAPausedRunStartsTheNewViewBehindTheVehicle) {
    // The vehicle standing at its trip start, as a player who pauses at once leaves it.
    for (int entry : {1, 0}) {
        SCOPED_TRACE(entry == 1 ? "top-down to third person" : "third person to top-down");
        Game g(entry);
        GameMonitor& gm = *g.L.shell.gameMonitor;
        g.w.run(1.0f);
        gm.displayPause();
        g.w.frames(2);
        gm.cameraDropDown->setValue(1 - entry);
        g.w.frames(2);
        gm.endPause();
        GameObject& car = g.car();
        const Vec3 heading = flat(car.transform().forward());
        int inside = 0, notBehind = 0, hidden = 0;
        for (int f = 0; f < 120; ++f) {
            g.w.frames(1);
            inside += inVehicle(car, g.camPos(), 0.2f);
            hidden += !seesVehicle(g);
            if (entry == 1)
                notBehind +=
                    glm::dot(flat(g.camFwd()), heading) < 0.97f ||
                    -glm::dot(flat(g.camPos() - car.transform().position()), heading) < 0.97f;
        }
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(hidden, 0);
        EXPECT_EQ(notBehind, 0) << "behind the vehicle from the first frame, looking its way";
        // And the next trip starts behind its vehicle in the view chosen.
        if (entry == 1) {
            g.finishTrip();
            g.w.frames(1);
            const Vec3 h = flat(g.car().transform().forward());
            EXPECT_GT(glm::dot(flat(g.camFwd()), h), 0.97f);
            EXPECT_GT(-glm::dot(flat(g.camPos() - g.car().transform().position()), h), 0.97f);
        }
    }
}

TEST(CameraLevel, FromAboveTheDrivenVehicleShowsItsNose) {
    Game g(1);
    NoseMark* nose = g.L.shell.levelController->GetComponentInChildren<NoseMark>();
    ASSERT_NE(nose, nullptr);
    Renderer& mark = *nose->mark;
    PhysicsWorld& pw = *PhysicsWorld::of(*g.w.scene);
    // Its faces look up (the back faces are not drawn).
    const Mesh& mesh = *mark.mesh;
    ASSERT_FALSE(mesh.indices.empty());
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const Vec3 a = mesh.positions[mesh.indices[i]], b = mesh.positions[mesh.indices[i + 1]],
                   c = mesh.positions[mesh.indices[i + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 0) << "triangle " << i / 3;
    }
    // Two trips, the second on another vehicle: on each roof, pointing the way it faces,
    // in sight of the camera above.
    for (int trip = 0; trip < 2; ++trip, g.finishTrip()) {
        SCOPED_TRACE("trip " + std::to_string(trip));
        g.w.frames(2);
        GameObject& car = g.car();
        ASSERT_TRUE(mark.isActiveAndEnabled());
        const Bounds body = bodyBox(car);
        const Vec3 at = car.transform().InverseTransformPoint(mark.transform().position());
        EXPECT_GE(at.y, body.max.y) << "on the roof, not inside it";
        EXPECT_LT(at.y, body.max.y + 0.1f);
        EXPECT_LT(std::abs(at.x), 0.1f);
        EXPECT_LT(std::abs(at.z), body.extents().z * 0.5f);
        EXPECT_GT(glm::dot(mark.transform().forward(), car.transform().forward()), 0.999f);
        const Vec3 eye = g.camPos(), to = mark.transform().position() - eye;
        RaycastHit hit;
        const bool blocked = pw.Raycast(eye, glm::normalize(to), hit, glm::length(to) - 0.02f);
        EXPECT_FALSE(blocked && hit.rigidbody == car.GetComponent<Rigidbody>());
    }
    // Behind the vehicle it is not needed.
    g.L.shell.gameMonitor->cameraDropDown->setValue(0);
    g.w.frames(2);
    EXPECT_FALSE(mark.isActiveAndEnabled());
}

TEST(LossFeedback, EachWayOfLosingShowsItsEffectAndSaysWhyOnTheLoseScreen) {
    enum class Do { Hazard, Crash, Time };
    struct Case {
        const char* what;
        Do act;
        const char* tag;
        const char* reason;
        Ref<AudioSource> VehsMonitor::*sound;
        bool explodes;
    } cases[] = {
        {"gas tank", Do::Hazard, "gas trap", "You hit a gas tank", &VehsMonitor::pipe, true},
        {"fuel pump", Do::Hazard, "fuel trap", "You hit a fuel pump", &VehsMonitor::pipe, true},
        {"hole", Do::Hazard, "death trap", "You drove into a hole", &VehsMonitor::pipe, true},
        {"water", Do::Hazard, "pool trap", "You drove into the water", &VehsMonitor::pool, true},
        {"crash", Do::Crash, "", "You crashed into another vehicle", &VehsMonitor::Crash, true},
        {"time", Do::Time, "", "You ran out of time", &VehsMonitor::timesUp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        GameMonitor& gm = *g.L.shell.gameMonitor;
        std::string why;
        if (c.act == Do::Crash) g.finishTrip();  // an earlier vehicle to run into
        CarEvents& ev = *g.run().currentCarEvents;
        ParticleSystem& boom = *ev.explosion;
        const int burstBefore = boom.emitCount();
        switch (c.act) {
            case Do::Hazard:
                ASSERT_TRUE(dev::teleportToHazard(*g.w.scene, c.tag, why)) << why;
                break;
            case Do::Crash:
                ASSERT_TRUE(dev::teleportBehindVehicle(*g.w.scene, 30, why)) << why;
                break;
            case Do::Time:
                ASSERT_TRUE(dev::setTripTime(*g.w.scene, 0.05f, why)) << why;
                break;
        }
        for (int f = 0; f < 120 && !g.run().lose; ++f) g.w.frames(1);
        ASSERT_TRUE(g.run().lose);
        EXPECT_TRUE((g.run().*c.sound)->isPlaying());
        // The explosion where the vehicle is: a fireball at once and smoke after it.
        EXPECT_EQ(boom.isPlaying(), c.explodes);
        if (c.explodes) {
            EXPECT_GT(boom.emitCount() - burstBefore, 20);
            EXPECT_GT(boom.settings.emissionRate, 0);
            EXPECT_LT(glm::length(boom.transform().position() - g.car().transform().position()), 8);
        }
        g.w.run(3.2f);
        ASSERT_TRUE(gm.loseMenu->activeSelf());
        EXPECT_EQ(gm.loseReason->text, c.reason);
        // The screen's own texts stay as they were.
        EXPECT_EQ(gm.loseScore->text.rfind("Score : ", 0), 0u);
        EXPECT_TRUE(gm.loseHighScore->text == "NEW HIGH SCORE !" ||
                    gm.loseHighScore->text.rfind("BEST : ", 0) == 0);

        // The replayed trip, lost by time this once, says so.
        if (c.act == Do::Crash) {
            g.run().repeatLastVehicle();
            g.nextTrip();
            ASSERT_TRUE(dev::setTripTime(*g.w.scene, 0.05f, why)) << why;
            g.w.run(3.5f);
            ASSERT_TRUE(gm.loseMenu->activeSelf());
            EXPECT_EQ(gm.loseReason->text, "You ran out of time");
        }
    }
}

}  // namespace
