// The generated city against what the runs need of it, on real physics; the road graph's
// routing on a hand-made grid; and the mesh builder's winding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "content/city.h"
#include "content/meshes.h"
#include "content/road_graph.h"
#include "content/vehicle_templates.h"
#include "platform/camera_rig.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/physics.h"
#include "platform/wheel_collider.h"
#include "test_support.h"

using namespace tv;

namespace {

// Vehicle footprints (half extents), raised clear of kerbs (0.15 m) and mud (0.04 m).
const Vec3 kBigHalf(1.3f, 1.5f, 6.25f);   // a bus
const Vec3 kSmallHalf(1.0f, 0.8f, 2.3f);  // a small car
constexpr float kFootprintLift = 0.3f;    // bottom of the box above the road

std::uint64_t hashFloats(std::uint64_t h, const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}
std::uint64_t hashVec(std::uint64_t h, const Vec3& v) {
    const float f[3] = {v.x, v.y, v.z};
    return hashFloats(h, f, 3);
}

std::uint64_t cityHash(const City& c) {
    std::uint64_t h = 1469598103934665603ull;
    for (auto& p : c.spawnPoints) {
        h = hashVec(h, p->transform().position());
        h = hashVec(h, p->transform().forward());
    }
    for (auto& p : c.finishPoints) h = hashVec(h, p->transform().position());
    for (auto& p : c.menuPoints) h = hashVec(h, p->transform().position());
    for (auto& [tag, list] : c.hazards)
        for (auto& hz : list) h = hashVec(h, hz->transform().position());
    for (auto& lane : c.roads->lanes())
        for (auto& p : lane.points) h = hashVec(h, p);
    const float tri = static_cast<float>(c.triangles);
    return hashFloats(h, &tri, 1);
}

bool isHazard(const Collider* c) {
    const auto& t = c->gameObject().tag();
    return t == "death trap" || t == "pool trap" || t == "gas trap" || t == "fuel trap";
}

// One city for the whole suite: building it is the slow part.
class CityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        world_ = new tvtest::World();
        Scene& s = *world_->scene;
        // The spawner's layout: child 0 holds the spawn points, child 1 the finish points.
        GameObject* spawnerGo = s.CreateGameObject("spawner");
        s.CreateGameObject("Spawn Points", &spawnerGo->transform());
        s.CreateGameObject("Finish Points", &spawnerGo->transform());
        city_ = new City(
            buildCity(s, spawnerGo->transform().GetChild(0), spawnerGo->transform().GetChild(1)));
        spawner_ = spawnerGo;
        PhysicsWorld::of(s)->SyncTransforms();
    }
    static void TearDownTestSuite() {
        delete city_;
        delete world_;
        city_ = nullptr;
        world_ = nullptr;
    }
    static PhysicsWorld& physics() { return *PhysicsWorld::of(*world_->scene); }
    static Vec3 footprintCentre(const GameObject& p, const Vec3& half) {
        Vec3 c = p.transform().position();
        c.y = kFootprintLift + half.y;
        return c;
    }

    static tvtest::World* world_;
    static City* city_;
    static GameObject* spawner_;
};
tvtest::World* CityTest::world_ = nullptr;
City* CityTest::city_ = nullptr;
GameObject* CityTest::spawner_ = nullptr;

TEST_F(CityTest, PointsSitUnderTheSpawnersHoldersInsideTheBounds) {
    const City& c = *city_;
    ASSERT_EQ(c.spawnPoints.size(), 300u);
    ASSERT_EQ(c.finishPoints.size(), 120u);
    ASSERT_EQ(c.menuPoints.size(), 11u);
    Transform* spawns = spawner_->transform().GetChild(0);
    Transform* finishes = spawner_->transform().GetChild(1);
    ASSERT_EQ(spawns->childCount(), 300);
    ASSERT_EQ(finishes->childCount(), 120);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(&spawns->GetChild(i)->gameObject(), c.spawnPoints[i].get());
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(&finishes->GetChild(i)->gameObject(), c.finishPoints[i].get());

    EXPECT_EQ(c.bounds.min.x, -476.5f);
    EXPECT_EQ(c.bounds.max.x, 140.5f);
    EXPECT_EQ(c.bounds.min.z, -215.0f);
    EXPECT_EQ(c.bounds.max.z, 100.0f);
    auto inside = [&](const Vec3& p) {
        return p.x > c.bounds.min.x && p.x < c.bounds.max.x && p.z > c.bounds.min.z &&
               p.z < c.bounds.max.z;
    };
    for (auto& p : c.spawnPoints) EXPECT_TRUE(inside(p->transform().position())) << p->name();
    for (auto& p : c.finishPoints) EXPECT_TRUE(inside(p->transform().position())) << p->name();
    for (auto& p : c.menuPoints) EXPECT_TRUE(inside(p->transform().position())) << p->name();
}

// Children 0..73 are in narrow lanes or parking bays; the rest in a street or avenue lane;
// every one faces along its lane, the narrow lanes the one way they are driven.
// Lanes face along their lane; a bay faces along its kerb lane turned a little out towards
// it, so Up alone pulls out of the bay.
TEST_F(CityTest, SmallSpawnsAreInNarrowLanesOrBaysAndAllFaceAlongTheirLane) {
    const RoadGraph& g = *city_->roads;
    int narrow = 0, bays = 0;
    for (int i = 0; i < 300; ++i) {
        const Transform& t = city_->spawnPoints[i]->transform();
        const auto lp = g.nearestLane(t.position(), 10, t.forward(), true);
        ASSERT_GE(lp.lane, 0) << "spawn " << i << " has no lane near it";
        const auto& lane = g.lanes()[lp.lane];
        const float along = glm::dot(lp.direction, t.forward());
        if (i < kCitySmallSpawnPoints) {
            if (lane.kind == RoadGraph::LaneKind::Narrow && lp.distance < 0.1f) {
                EXPECT_GT(along, 0.999f) << "spawn " << i;
                EXPECT_EQ(lane.reverse, -1) << "a one-track lane is driven one way: " << i;
                ++narrow;
            } else {
                // A bay: beside the kerb lane, out of the traffic, turned 5-15 degrees to it.
                EXPECT_NE(lane.kind, RoadGraph::LaneKind::Narrow) << "spawn " << i;
                EXPECT_GT(lp.distance, 3.0f) << "spawn " << i;
                EXPECT_LT(lp.distance, 5.5f) << "spawn " << i;
                EXPECT_LT(along, std::cos(5 * kDeg2Rad)) << "spawn " << i;
                EXPECT_GT(along, std::cos(15 * kDeg2Rad)) << "spawn " << i;
                const auto ahead =
                    g.nearestLane(t.position() + t.forward() * 10.0f, 10, t.forward(), true);
                EXPECT_LT(ahead.distance, lp.distance) << "spawn " << i << " turns out to its lane";
                ++bays;
            }
        } else {
            EXPECT_GT(along, 0.999f) << "spawn " << i;
            EXPECT_NE(lane.kind, RoadGraph::LaneKind::Narrow) << "spawn " << i;
            EXPECT_LT(lp.distance, 2.0f) << "spawn " << i;
        }
    }
    EXPECT_GT(narrow, 0);
    EXPECT_GT(bays, 0);
}

TEST_F(CityTest, EveryFinishIsReachableByRoadFromEverySpawn) {
    const RoadGraph& g = *city_->roads;
    int failures = 0;
    for (int i = 0; i < 300 && failures < 10; ++i) {
        const Transform& t = city_->spawnPoints[i]->transform();
        RoadGraph::RouteOptions opt;
        opt.heading = t.forward();
        opt.allowNarrow = i < kCitySmallSpawnPoints;
        for (int f = 0; f < 120 && failures < 10; ++f) {
            const Vec3 goal = city_->finishPoints[f]->transform().position();
            const auto route = g.route(t.position(), goal, opt);
            if (route.size() < 2) {
                ADD_FAILURE() << "no route from spawn " << i << " to finish " << f;
                ++failures;
                continue;
            }
            Vec3 d0 = route.front() - t.position(), d1 = route.back() - goal;
            d0.y = d1.y = 0;
            EXPECT_LT(glm::length(d0), 5.5f) << "spawn " << i;
            EXPECT_LT(glm::length(d1), 4.0f) << "finish " << f;
            // The route sets off the way the vehicle faces.
            const Vec3 first = route[1] - route[0];
            if (glm::length(first) > 0.1f) {
                EXPECT_GT(glm::dot(glm::normalize(first), t.forward()), 0.5f) << i << "->" << f;
            }
        }
    }
}

TEST_F(CityTest, NoSpawnPointIsInsideAColliderOrAnotherSpawnsFootprint) {
    PhysicsWorld& w = physics();
    std::vector<Bounds> prints;
    for (int i = 0; i < 300; ++i) {
        const GameObject& p = *city_->spawnPoints[i];
        const Vec3 half = i < kCitySmallSpawnPoints ? kSmallHalf : kBigHalf;
        const Vec3 c = footprintCentre(p, half);
        const Quat q = p.transform().rotation();
        for (Collider* hit :
             w.OverlapBox(c, half, q, kAllLayers, QueryTriggerInteraction::Collide)) {
            ADD_FAILURE() << "spawn " << i << " overlaps " << hit->gameObject().name() << " ("
                          << hit->gameObject().tag() << ")";
        }
        // It stands on the road itself: not a kerb (0.15 m) nor mud (0.04 m).
        RaycastHit down;
        ASSERT_TRUE(w.Raycast(p.transform().position() + Vec3(0, 3, 0), Vec3(0, -1, 0), down, 10));
        EXPECT_NEAR(down.point.y, 0.0f, 0.01f) << "spawn " << i;
        EXPECT_TRUE(down.collider->CompareTag("Untagged")) << "spawn " << i;
        glm::mat3 m = glm::mat3_cast(q);
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) m[col][row] = std::fabs(m[col][row]);
        const Vec3 worldHalf = m * half;
        prints.push_back({c - worldHalf, c + worldHalf});
    }
    for (std::size_t a = 0; a < prints.size(); ++a)
        for (std::size_t b = a + 1; b < prints.size(); ++b) {
            const Bounds& A = prints[a];
            const Bounds& B = prints[b];
            const bool overlap =
                A.min.x < B.max.x && B.min.x < A.max.x && A.min.z < B.max.z && B.min.z < A.max.z;
            EXPECT_FALSE(overlap) << "spawns " << a << " and " << b << " overlap";
        }
}

// Lane centres and the turns between them run on open road, clear of buildings, kerbs and
// hazards, so a vehicle that follows a route meets only what other vehicles put there.
TEST_F(CityTest, LanesAndTurnsRunOnOpenRoad) {
    PhysicsWorld& w = physics();
    const RoadGraph& g = *city_->roads;
    std::vector<std::vector<Vec3>> lines;
    for (int id = 0; id < static_cast<int>(g.lanes().size()); ++id) {
        lines.push_back(g.lanes()[id].points);
        for (int next : g.nodes()[g.lanes()[id].to].outgoing)
            if (next != g.lanes()[id].reverse) lines.push_back(g.turn(id, next));
    }
    int problems = 0;
    for (const auto& line : lines) {
        for (std::size_t k = 0; k + 1 < line.size() && problems < 20; ++k) {
            const Vec3 a = line[k], b = line[k + 1];
            const int steps = std::max(1, static_cast<int>(glm::length(b - a) / 1.5f));
            for (int s = 0; s <= steps && problems < 20; ++s) {
                const Vec3 p = a + (b - a) * (static_cast<float>(s) / steps);
                RaycastHit down;
                ASSERT_TRUE(w.Raycast(p + Vec3(0, 5, 0), Vec3(0, -1, 0), down, 10));
                const auto& go = down.collider->gameObject();
                const bool road = go.CompareTag("Untagged") && std::fabs(down.point.y) < 0.01f;
                if (!road && !go.CompareTag("slow trap")) {
                    ADD_FAILURE() << "lane point (" << p.x << ", " << p.z << ") is over "
                                  << go.name() << " at height " << down.point.y;
                    ++problems;
                }
                for (Collider* c :
                     w.OverlapBox(p + Vec3(0, 1.3f, 0), Vec3(1.1f, 1.0f, 1.1f), Quat(1, 0, 0, 0),
                                  kAllLayers, QueryTriggerInteraction::Collide)) {
                    if (!c->isTrigger() || isHazard(c)) {
                        ADD_FAILURE() << "lane point (" << p.x << ", " << p.z << ") touches "
                                      << c->gameObject().name();
                        ++problems;
                    }
                }
            }
        }
    }
}

TEST_F(CityTest, EveryHazardTagIsPresentWithTheColliderItsEventNeeds) {
    PhysicsWorld& w = physics();
    struct Case {
        const char* tag;
        bool trigger;  // met by a trigger notice rather than a contact
    };
    const Case cases[] = {{"gas trap", false},
                          {"fuel trap", false},
                          {"death trap", true},
                          {"pool trap", true},
                          {"slow trap", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        auto it = city_->hazards.find(c.tag);
        ASSERT_NE(it, city_->hazards.end());
        ASSERT_FALSE(it->second.empty());
        for (auto& h : it->second) {
            ASSERT_TRUE(h.alive());
            EXPECT_TRUE(h->CompareTag(c.tag));
            EXPECT_TRUE(h->activeInHierarchy());
            auto* col = h->GetComponent<Collider>();
            ASSERT_NE(col, nullptr);
            EXPECT_EQ(col->isTrigger(), c.trigger);
        }
        EXPECT_EQ(static_cast<int>(world_->scene->FindGameObjectsWithTag(c.tag).size()),
                  static_cast<int>(it->second.size()));
    }
    // Mud is ground: a wheel's ray onto a patch reports the patch.
    for (auto& patch : city_->hazards.at("slow trap")) {
        const Bounds b = patch->GetComponent<Collider>()->bounds();
        RaycastHit down;
        ASSERT_TRUE(w.Raycast(b.center() + Vec3(0, 3, 0), Vec3(0, -1, 0), down, 10));
        EXPECT_EQ(&down.collider->gameObject(), patch.get());
        EXPECT_LT(b.size().y, 0.2f);
    }
}

TEST_F(CityTest, FinishMarkerLocatorAndNightPiecesStartAsTheRunsExpect) {
    const City& c = *city_;
    ASSERT_TRUE(c.finishLight.alive());
    EXPECT_TRUE(c.finishLight->CompareTag("Finish"));
    EXPECT_FALSE(c.finishLight->activeSelf());  // shown by the spawner at the first trip
    auto* trigger = c.finishLight->GetComponent<BoxCollider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTrigger());
    EXPECT_NE(c.finishLight->GetComponent<Light>(), nullptr);
    EXPECT_TRUE(c.finishMarker.alive());
    const Vec3 d = c.finishLocator->transform().position() - c.finishLight->transform().position();
    EXPECT_FLOAT_EQ(d.y, kCityLocatorHeight);

    EXPECT_TRUE(c.daySoil->activeSelf());
    EXPECT_FALSE(c.nightSoil->activeSelf());
    EXPECT_TRUE(c.dayLight->activeSelf());
    EXPECT_FALSE(c.nightLights->activeSelf());
    EXPECT_EQ(static_cast<int>(c.nightLights->GetComponentsInChildren<Light>(true).size()),
              c.streetLights);
    EXPECT_GT(c.streetLights, 100);
    // At night the night environment wins over the day one.
    const float daySun = Environment::current(*world_->scene).sunIntensity;
    c.nightLights->SetActive(true);
    EXPECT_LT(Environment::current(*world_->scene).sunIntensity, daySun * 0.5f);
    c.nightLights->SetActive(false);
}

// Real vehicles dropped at spawn points come to rest upright on their wheels, on the road
// where they were put: small ones in the small spots, heavy ones in the big.
TEST_F(CityTest, VehiclesSettleOnTheirWheelsAtSpawnPoints) {
    Scene& s = *world_->scene;
    GameObject* holder = s.CreateGameObject("Templates");
    holder->SetActive(false);
    const auto templates = buildVehicleTemplates(s, &holder->transform());
    ASSERT_GT(templates.size(), 36u);
    GameObject* parent = s.CreateGameObject("Vehicles");
    struct Placed {
        GameObject* vehicle;
        int spawn;
    };
    std::vector<Placed> placed;
    for (int spawn = 3; spawn < 300; spawn += 11) {
        const bool small = spawn < kCitySmallSpawnPoints;
        const int index = small ? (spawn * 7) % 20 : 35 + spawn % (int(templates.size()) - 35);
        const Transform& t = city_->spawnPoints[spawn]->transform();
        placed.push_back(
            {s.Instantiate(*templates[index], t.position(), t.rotation(), &parent->transform()),
             spawn});
    }
    world_->run(2.5f);
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.vehicle->name() + " at spawn " + std::to_string(p.spawn));
        const Vec3 at = p.vehicle->transform().position();
        Vec3 moved = at - city_->spawnPoints[p.spawn]->transform().position();
        moved.y = 0;
        EXPECT_NEAR(at.y, 0.0f, 0.1f);
        EXPECT_LT(glm::length(moved), 0.3f);
        EXPECT_GT(p.vehicle->transform().up().y, 0.99f);
        for (WheelCollider* w : p.vehicle->GetComponentsInChildren<WheelCollider>()) {
            WheelHit hit;
            EXPECT_TRUE(w->GetGroundHit(hit)) << w->gameObject().name();
        }
    }
    s.Destroy(parent);
    s.Destroy(holder);
    world_->frames(1);
}

// Posts, trunks and bollards collide where they are drawn: round, the drawn radius at the
// height a bumper meets them, from every side (a square box reaches a tenth of a metre past
// the bark at its corners).
TEST_F(CityTest, PropsCollideWhereTheyAreDrawn) {
    int seen[3] = {0, 0, 0};
    for (const City::Prop& p : city_->props) {
        int& n = seen[static_cast<int>(p.kind)];
        if (n >= 6) continue;
        ++n;
        const float y = 0.5f;
        const float r = p.r0 + (p.r1 - p.r0) * y / p.h;
        for (int k = 0; k < 16; ++k) {
            // Not straight at a corner of the octagon: a ray can slip through an edge there.
            const float a = 6.2831853f * (float(k) + 0.3f) / 16;
            const Vec3 dir(std::cos(a), 0, std::sin(a));
            const Vec3 axis = p.base + Vec3(0, y, 0);
            RaycastHit hit;
            ASSERT_TRUE(physics().Raycast(axis + dir * 1.0f, -dir, hit, 1.0f))
                << int(p.kind) << " at " << p.base.x << ", " << p.base.z;
            const float from = glm::length(Vec3(hit.point.x - axis.x, 0, hit.point.z - axis.z));
            // An octagon: between its inner and its outer radius.
            EXPECT_GE(from, r * 0.92f - 0.01f);
            EXPECT_LE(from, r + 0.01f);
            EXPECT_NEAR(hit.collider->friction(), 0.1f, 1e-6f) << "slippery";
            EXPECT_EQ(hit.collider->gameObject().layer(), kCityPropsLayer);
        }
    }
    EXPECT_EQ(seen[0], 6);
    EXPECT_EQ(seen[1], 6);
    EXPECT_EQ(seen[2], 6);
}

// A car that misses its line by a metre runs with one side that far over the kerb: no street
// light, trunk or bollard stands there. The kerb is found on the ground, not taken from the
// builder.
TEST_F(CityTest, StreetPropsStandClearOfACarAMetreOverTheKerb) {
    int checked = 0;
    for (const City::Prop& p : city_->props) {
        if (p.toRoad == Vec3(0)) continue;  // parks and the verge
        float face = -1;
        for (float s = 0; s < 8 && face < 0; s += 0.02f) {
            const Vec3 q = p.base + p.toRoad * s;
            RaycastHit hit;
            if (physics().Raycast(Vec3(q.x, 3, q.z), Vec3(0, -1, 0), hit, 4,
                                  ~(1u << kCityPropsLayer)) &&
                hit.point.y < 0.07f)
                face = s;
        }
        ASSERT_GT(face, 0) << "no road beside the prop at " << p.base.x << ", " << p.base.z;
        EXPECT_GE(face - std::max(p.r0, p.r1), 1.3f)
            << int(p.kind) << " at " << p.base.x << ", " << p.base.z;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// The real rig with the real menu view, on each menu point: the camera gets its whole
// distance, so no building stands between it and the point it shows.
TEST_F(CityTest, MenuViewsAreOpen) {
    const auto path = std::filesystem::path(TARVOCK_SOURCE_DATA_DIR) / "Data/RPG/2_menu.cam";
    const auto text = files::readText(path);
    ASSERT_TRUE(text.has_value()) << path;
    std::string err;
    const CameraRigDataPtr menu = parseCameraRigData("2_menu", *text, &err);
    ASSERT_TRUE(menu) << err;
    Scene& s = *world_->scene;
    GameObject* camGo = s.CreateGameObject("Menu Camera");
    auto* rig = camGo->AddComponent<CameraRig>();
    rig->data.rpg = menu;
    for (auto& point : city_->menuPoints) {
        rig->SetTarget(point.get());
        rig->InitMode(CameraRig::ThirdPerson);
        world_->frames(20);
        const Vec3 pivot = point->transform().position() + Vec3(0, menu->height, 0);
        EXPECT_GT(glm::length(camGo->transform().position() - pivot), 0.95f * menu->distance)
            << point->name();
    }
    s.Destroy(camGo);
    world_->frames(1);
}

// Tree crowns have no collider, so vehicles pass under them, but the scene's keep-out set
// holds every one: from above, what hides the vehicle counts them.
TEST_F(CityTest, TreeCrownsAreKnownToTheCameraButNotSolid) {
    Scene& s = *world_->scene;
    const auto& crowns = city_->treeCrowns;
    ASSERT_GT(crowns.size(), 100u);
    const auto* keepOut = s.system<CameraKeepOut>();
    ASSERT_NE(keepOut, nullptr);
    EXPECT_EQ(keepOut->spheres().size(), crowns.size());
    int blocked = 0;
    for (const auto& c : crowns)
        for (const Vec3& side : {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)})
            blocked += !physics().OverlapSphere(c.center + side * (0.6f * c.radius), 0.2f).empty();
    EXPECT_EQ(blocked, 0) << "nothing solid in a crown away from its trunk";
}

// The same seed builds the same city whatever the clock says; another seed another city.
TEST(CitySeed, SameSeedSameCityOtherSeedOtherCity) {
    std::uint64_t first, again, inScope, other;
    {
        tvtest::World w(1000);
        first = cityHash(buildCity(*w.scene));
    }
    {
        tvtest::World w(987654);
        again = cityHash(buildCity(*w.scene));
    }
    {
        // Inside a caller's build scope, as the game's level builds it.
        tvtest::World w(1000);
        Scene::BuildScope scope(*w.scene);
        inScope = cityHash(buildCity(*w.scene));
    }
    {
        tvtest::World w(1000);
        other = cityHash(buildCity(*w.scene, nullptr, nullptr, kCitySeed + 1));
    }
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, inScope);
    EXPECT_NE(first, other);
}

// ---- the road graph on a small hand-made grid ----

// Three by three junctions 50 m apart, two-way streets between neighbours, plus a narrow
// lane from the corner junction (0, 0) straight to the middle one as a shortcut.
struct Grid {
    RoadGraph g;
    int node[3][3];
    Grid() {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) node[i][j] = g.addNode(Vec3(i * 50.0f, 0, j * 50.0f));
        auto street = [&](int a, int b, RoadGraph::LaneKind kind = RoadGraph::LaneKind::Street) {
            const Vec3 pa = g.nodes()[a].position, pb = g.nodes()[b].position;
            const Vec3 d = glm::normalize(pb - pa);
            const Vec3 right(d.z, 0, -d.x);
            const float off = kind == RoadGraph::LaneKind::Narrow ? 0.0f : 1.75f;
            const int f = g.addLane(
                a, b, {pa + d * 4.0f + right * off, pb - d * 4.0f + right * off}, kind, 1.75f);
            const int r = g.addLane(
                b, a, {pb - d * 4.0f - right * off, pa + d * 4.0f - right * off}, kind, 1.75f);
            g.pairLanes(f, r);
        };
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i < 2) street(node[i][j], node[i + 1][j]);
                if (j < 2) street(node[i][j], node[i][j + 1]);
            }
        street(node[0][0], node[1][1], RoadGraph::LaneKind::Narrow);
    }
};

TEST(RoadGraphRoute, FollowsLanesTheWayTheVehicleFaces) {
    Grid grid;
    const RoadGraph& g = grid.g;
    struct Case {
        const char* name;
        Vec3 from, heading, to;
        bool allowNarrow;
        float minLength, maxLength;  // of the route (m); 0, 0 for "no route"
    };
    // The lane along x from (0,0) to (50,0) heading +x runs at z = -1.75.
    const Case cases[] = {
        {"ahead on the same lane", {10, 0, -1.75f}, {1, 0, 0}, {30, 0, 0}, false, 19.5f, 20.5f},
        {"behind on the same lane goes round a block",
         {30, 0, -1.75f},
         {1, 0, 0},
         {10, 0, 0},
         false,
         150,
         260},
        {"facing the other way takes the other lane",
         {30, 0, 1.75f},
         {-1, 0, 0},
         {10, 0, 0},
         false,
         19.5f,
         20.5f},
        {"turns at the junction onto the cross street",
         {10, 0, -1.75f},
         {1, 0, 0},
         {50, 0, 30},
         false,
         60,
         80},
        // Towards the corner (0, 0), where the narrow lane leaves for the middle junction.
        {"no narrow lane for a big vehicle",
         {30, 0, 1.75f},
         {-1, 0, 0},
         {50, 0, 50},
         false,
         110,
         130},
        {"a small vehicle may cut through", {30, 0, 1.75f}, {-1, 0, 0}, {50, 0, 50}, true, 85, 100},
        {"a start far from every road has no route",
         {25, 0, 75},
         {1, 0, 0},
         {50, 0, 50},
         true,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadGraph::RouteOptions opt;
        opt.heading = c.heading;
        opt.allowNarrow = c.allowNarrow;
        opt.maxSnap = 6;
        const auto r = g.route(c.from, c.to, opt);
        if (c.maxLength == 0) {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_GE(r.size(), 2u);
        const float len = RoadGraph::length(r);
        EXPECT_GE(len, c.minLength);
        EXPECT_LE(len, c.maxLength);
        // Every point lies on a lane or in a junction, never off the streets.
        for (const Vec3& p : r) {
            const auto lp = g.nearestLane(p);
            EXPECT_LT(lp.distance, 6.0f) << p.x << ", " << p.z;
        }
    }
}

TEST(RoadGraphRoute, KeepsAwayFromSpotsWhereAnotherWayIsNotMuchLonger) {
    Grid grid;
    // From the lane along x at z = -1.75 to the cross street at x = 100: straight on and
    // right (about 115 m), or round the block through (50, 50) (about 170 m).
    const Vec3 from(10, 0, -1.75f), to(100, 0, 25);
    const Vec3 inLane(75, 0, -1.75f), otherLane(75, 0, 1.75f);
    struct Case {
        const char* name;
        std::vector<Vec3> avoid;
        float avoidCost, blockedCost;
        bool roundTheBlock;
    };
    const Case cases[] = {
        {"nothing in the way", {}, 100, 0, false},
        {"a spot in its lane, dearer than the way round", {inLane}, 100, 0, true},
        {"a spot in its lane, cheaper than the way round", {inLane}, 20, 0, false},
        {"a spot in the other lane only", {otherLane}, 100, 0, false},
        {"both lanes taken", {inLane, otherLane}, 10, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadGraph::RouteOptions opt;
        opt.heading = Vec3(1, 0, 0);
        opt.maxSnap = 6;
        opt.avoid = c.avoid;
        opt.avoidCost = c.avoidCost;
        opt.blockedCost = c.blockedCost;
        const auto r = grid.g.route(from, to, opt);
        ASSERT_GE(r.size(), 2u);
        const float len = RoadGraph::length(r);
        bool viaCorner = false, pastSpot = false;
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            viaCorner = viaCorner || glm::length(r[i] - Vec3(50, 0, 50)) < 8;
            const Vec3 ab = r[i + 1] - r[i];
            const float t = std::clamp(glm::dot(inLane - r[i], ab) / glm::dot(ab, ab), 0.0f, 1.0f);
            pastSpot = pastSpot || glm::length(r[i] + ab * t - inLane) < 1;
        }
        EXPECT_EQ(viaCorner, c.roundTheBlock) << len << " m";
        EXPECT_EQ(pastSpot, !c.roundTheBlock) << len << " m";
        EXPECT_LT(len, c.roundTheBlock ? 190.0f : 125.0f);
    }
}

TEST(RoadGraphRoute, ADeadEndLaneLeadsNowhere) {
    RoadGraph g;
    const int a = g.addNode({0, 0, 0}), b = g.addNode({50, 0, 0}), c = g.addNode({100, 0, 0});
    g.addLane(a, b, {{4, 0, 0}, {46, 0, 0}}, RoadGraph::LaneKind::Street, 1.75f);
    g.addLane(c, b, {{96, 0, 3}, {54, 0, 3}}, RoadGraph::LaneKind::Street, 1.75f);
    EXPECT_TRUE(g.route({10, 0, 0}, {80, 0, 3}).empty());
    // Bad input is refused and logged, not built.
    LogCapture log;
    EXPECT_EQ(g.addLane(a, 7, {{0, 0, 0}, {1, 0, 0}}, RoadGraph::LaneKind::Street, 1), -1);
    EXPECT_EQ(g.addLane(a, b, {{0, 0, 0}}, RoadGraph::LaneKind::Street, 1), -1);
    EXPECT_EQ(log.count("RoadGraph"), 2);
}

// ---- mesh building ----

// Every face of a closed convex shape must face away from its centre, or the renderer
// culls the side that should be seen.
TEST(MeshBuilderWinding, ClosedShapesFaceOutwards) {
    struct Case {
        const char* name;
        std::function<void(MeshBuilder&)> make;
        Vec3 centre;
    };
    const Mat4 turned = placeYaw(Vec3(5, 1, -3), 37, Vec3(2, 1, 0.5f));
    const Case cases[] = {
        {"box",
         [](MeshBuilder& m) { m.box(Vec3(1, 2, 3), Vec3(2, 4, 6), Color::white()); },
         {1, 2, 3}},
        {"turned scaled box",
         [&](MeshBuilder& m) { m.box(turned, Vec3(1), Color::white()); },
         {5, 1, -3}},
        {"cylinder",
         [](MeshBuilder& m) { m.cylinder(Mat4(1), 1, 0.5f, 2, 7, Color::white()); },
         {0, 1, 0}},
        {"cone",
         [](MeshBuilder& m) { m.cylinder(Mat4(1), 1, 0, 2, 6, Color::white()); },
         {0, 0.5f, 0}},
        {"lying cylinder",
         [](MeshBuilder& m) {
             m.cylinder(glm::mat4_cast(glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0))), 1, 1, 4,
                        8, Color::white());
         },
         {0, 0, 2}},
        {"wedge",
         [](MeshBuilder& m) { m.wedge(placeYaw(Vec3(0), 90), Vec3(4, 2, 6), Color::white()); },
         {0, 0.6f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuilder mb;
        c.make(mb);
        const Mesh& m = mb.mesh();
        ASSERT_GT(m.indices.size(), 0u);
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]],
                       d = m.positions[m.indices[i + 2]];
            const Vec3 n = glm::cross(b - a, d - a);
            EXPECT_GT(glm::dot(n, (a + b + d) / 3.0f - c.centre), 0) << "triangle " << i / 3;
            // The stored normal agrees with the winding.
            EXPECT_GT(glm::dot(m.normals[m.indices[i]], n), 0) << "triangle " << i / 3;
        }
    }
}

}  // namespace
