// The city's plan on its own, without a scene: it is cheap, so the layout rules are checked
// over many seeds, not only the game's; and the draws and the menu choice it feeds the build.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "content/city_plan.h"

using namespace tv;
using namespace tv::cityplan;

namespace {

bool same(const std::vector<SpawnSpot>& a, const std::vector<SpawnSpot>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].pos != b[k].pos || a[k].dir != b[k].dir) return false;
    return true;
}

}  // namespace

TEST(CityPlan, SameSeedSamePlanAndStreamOtherSeedOther) {
    CityPlan a = planCity(kCitySeed), b = planCity(kCitySeed), c = planCity(kCitySeed + 1);
    EXPECT_TRUE(same(a.bigSpots, b.bigSpots) && same(a.smallSpots, b.smallSpots));
    EXPECT_EQ(a.rng.draws(), b.rng.draws());
    EXPECT_EQ(a.rng.nextU32(), b.rng.nextU32()) << "the build goes on from the same stream";
    EXPECT_FALSE(same(a.bigSpots, c.bigSpots));
}

// Every seed's layout has what the runs need: one gas station, three parks and one building
// site; lots inside their blocks; enough spawn and finish spots, each on its lane's centre
// (or beside the kerb in a bay), facing along it, clear of each other, big ones clear of
// the mud.
TEST(CityPlan, EverySeedsLayoutHoldsWhatTheRunsNeed) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CityPlan p = planCity(seed);
        int gas = 0, parks = 0, sites = 0;
        for (const Block& b : p.blocks) {
            gas += b.kind == BlockKind::GasStation;
            parks += b.kind == BlockKind::Park;
            sites += b.kind == BlockKind::Construction;
            EXPECT_TRUE(b.lot.valid());
            EXPECT_TRUE(b.road.contains(b.lot.x0, b.lot.z0) && b.road.contains(b.lot.x1, b.lot.z1));
            for (const Rect& bay : bayRects(b))
                EXPECT_TRUE(b.road.grown(1.01f).contains(bay.x0, bay.z0) &&
                            b.road.grown(1.01f).contains(bay.x1, bay.z1));
        }
        EXPECT_EQ(gas, 1);
        EXPECT_EQ(parks, 3);
        EXPECT_EQ(sites, 1);
        EXPECT_EQ(p.menuPlaces.size(), 5u);

        ASSERT_GE(static_cast<int>(p.smallSpots.size()), kCitySmallSpawnPoints);
        ASSERT_GE(static_cast<int>(p.bigSpots.size()), kCitySpawnPoints - kCitySmallSpawnPoints);
        ASSERT_GE(static_cast<int>(p.finishSpots.size()), kCityFinishPoints);
        auto check = [&](const SpawnSpot& s, bool big) {
            const auto lp = p.roads->nearestLane(s.pos, 10, s.dir, true);
            ASSERT_GE(lp.lane, 0) << "no lane near " << s.pos.x << "," << s.pos.z;
            const bool narrow = p.roads->lanes()[lp.lane].kind == RoadGraph::LaneKind::Narrow;
            if (big || narrow) {
                // An avenue's graph lane runs between its two lanes of a way.
                EXPECT_LT(lp.distance, narrow ? 0.01f : 1.8f);
                EXPECT_GT(glm::dot(lp.direction, s.dir), 0.999f);
            } else {
                EXPECT_GT(lp.distance, 3.0f) << "a bay lies beside the kerb lane";
            }
            EXPECT_TRUE(!big || !narrow) << "a big spot in a narrow lane";
            // Big vehicles do not start in the mud (small ones in bays may start beside it).
            for (const RoadDirt& d : p.roadDirt) {
                if (big) {
                    EXPECT_GE(distanceToRect(d.r, s.pos.x, s.pos.z), 9.0f);
                }
            }
        };
        std::vector<SpawnSpot> all;
        for (const SpawnSpot& s : p.bigSpots) check(s, true), all.push_back(s);
        for (const SpawnSpot& s : p.smallSpots) check(s, false), all.push_back(s);
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j)
                EXPECT_GT(glm::length(all[i].pos - all[j].pos), 3.0f) << "two spots overlap";
        for (const Vec3& f : p.finishSpots)
            for (const RoadDirt& d : p.roadDirt) EXPECT_GE(distanceToRect(d.r, f.x, f.z), 8.0f);
    }
}

TEST(CityPlan, DrawsTakeTheSmallSpotsFirstEachOnceAndGoOnWithTheStream) {
    const CityPlan p = planCity(kCitySeed);
    Random rng(5), again(5);
    const auto spawns = drawSpawnSpots(p, rng);
    ASSERT_EQ(static_cast<int>(spawns.size()), kCitySpawnPoints);
    std::set<std::pair<float, float>> seen;
    for (int k = 0; k < kCitySpawnPoints; ++k) {
        const auto& pool = k < kCitySmallSpawnPoints ? p.smallSpots : p.bigSpots;
        bool found = false;
        for (const SpawnSpot& s : pool) found = found || (s.pos == spawns[k].pos);
        EXPECT_TRUE(found) << "spawn " << k << " is not from its pool";
        EXPECT_TRUE(seen.insert({spawns[k].pos.x, spawns[k].pos.z}).second) << "twice: " << k;
    }
    EXPECT_EQ(static_cast<int>(drawFinishSpots(p, rng).size()), kCityFinishPoints);
    EXPECT_TRUE(same(spawns, drawSpawnSpots(p, again)));
    EXPECT_NE(rng.nextU32(), Random(5).nextU32());
}

TEST(CityPlan, BoxCastsAndTopsAgainstTheirBoxes) {
    const std::vector<Bounds> boxes{{Vec3(10, 0, -1), Vec3(12, 5, 1)},
                                    {Vec3(-1, 0, -1), Vec3(1, 2, 1)}};
    struct Case {
        Vec3 from, dir;
        float radius, expect;
    } cases[] = {
        {Vec3(0, 3, 0), Vec3(1, 0, 0), 0, 10},       // over the low box, into the tall one
        {Vec3(0, 3, 0), Vec3(1, 0, 0), 0.5f, 9.5f},  // grown by the radius
        {Vec3(0, 3, 0), Vec3(-1, 0, 0), 0, 60},      // nothing that way: the reach
        {Vec3(11, 1, 0), Vec3(0, 1, 0), 0, 0},       // from inside a box
        {Vec3(0, 3, 5), Vec3(1, 0, 0), 0, 60},       // passes beside it
    };
    for (const Case& c : cases)
        EXPECT_NEAR(castAgainstBoxes(boxes, c.from, c.dir, c.radius, 60), c.expect, 1e-4f)
            << c.from.x << "," << c.from.y << "," << c.from.z << " r " << c.radius;
    EXPECT_FLOAT_EQ(topOfBoxesBelow(boxes, Vec3(11, 9, 0)), 5);
    EXPECT_FLOAT_EQ(topOfBoxesBelow(boxes, Vec3(11, 4, 0)), 0) << "a top above p is not below it";
    EXPECT_FLOAT_EQ(topOfBoxesBelow(boxes, Vec3(5, 9, 0)), 0);
}

// With every view open the points are spread out over the town; a box over one of them
// shuts its view and it is passed over.
TEST(CityPlan, MenuPointsAreSpreadOutAndSkipAShutView) {
    const CityPlan p = planCity(kCitySeed);
    const auto open = chooseMenuPoints(p, {});
    ASSERT_EQ(static_cast<int>(open.size()), kCityMenuPoints);
    for (std::size_t i = 0; i < open.size(); ++i) {
        EXPECT_TRUE(open[i].x >= kCityMinX && open[i].x <= kCityMaxX && open[i].z >= kCityMinZ &&
                    open[i].z <= kCityMaxZ);
        for (std::size_t j = i + 1; j < open.size(); ++j)
            EXPECT_GE(glm::length(open[i] - open[j]), 40.0f);
    }
    auto has = [](const std::vector<Vec3>& v, const Vec3& q) {
        for (const Vec3& x : v)
            if (glm::length(x - q) < 0.01f) return true;
        return false;
    };
    for (const Vec3& q : {open.front(), open.back()}) {
        const std::vector<Bounds> shut{{q - Vec3(20, 0, 20), q + Vec3(20, 40, 20)}};
        EXPECT_FALSE(has(chooseMenuPoints(p, shut), q)) << q.x << "," << q.z;
    }
}
