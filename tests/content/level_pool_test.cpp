// The game's vehicle pool: small spawn points never get a heavy vehicle, whatever order the
// gallery vehicles are earned in and whatever pool a save brings; a fresh game's first vehicle
// is rarely heavy.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "content/level.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/clock.h"
#include "services/garbage_codec.h"
#include "shell/GameMonitor.h"
#include "shell/saveSystem.h"
#include "test_support.h"

using namespace tv;

namespace {

bool isHeavy(int vehicle) {
    return vehicleDescriptions()[static_cast<std::size_t>(vehicle)].heavy;
}

// The first `divider` entries are what small spawn points draw from.
::testing::AssertionResult smallPartIsSmall(const std::vector<int>& pool, int divider) {
    if (divider < 0 || divider > static_cast<int>(pool.size()))
        return ::testing::AssertionFailure() << "divider " << divider << " for " << pool.size();
    for (int k = 0; k < divider; ++k)
        if (isHeavy(pool[static_cast<std::size_t>(k)]))
            return ::testing::AssertionFailure()
                   << "heavy vehicle " << pool[static_cast<std::size_t>(k)] << " at entry " << k
                   << " of the small part (" << divider << ")";
    return ::testing::AssertionSuccess();
}

struct Game {
    tvtest::World w;
    GameLevel L;
    GameMonitor* gm;
    explicit Game(const std::optional<garbage>& save = std::nullopt) {
        if (save) saveSystem::saveData(*save, w.dir.path());
        L = buildGameLevel(*w.scene);
        gm = L.shell.gameMonitor;
        w.run(2.2f);
    }
    // Starts `runs` runs, each seeded anew, and gives the category of the first trip's spawn
    // point (0 small) and its vehicle.
    std::vector<std::pair<int, int>> firstTrips(int runs) {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < runs; ++r) {
            w.scene->clock().fix(5000 + 7919u * static_cast<std::uint32_t>(r));
            gm->startGame();
            w.frames(2);
            const spawner& sp = *L.spawn;
            EXPECT_TRUE(sp.actiVeh) << "run " << r;
            out.emplace_back(sp.rd, sp.rdmveh);
            gm->displayPause();
            gm->endGame();
            w.frames(2);
        }
        return out;
    }
};

TEST(LevelPool, EveryOrderOfEarningKeepsHeavyVehiclesOutOfTheSmallPart) {
    // The score track and the vehicle track open in any interleaving. An order is given by how
    // many vehicle rows came before each of the 4 score rows; every save is written, so the
    // orders are those where each score row comes after none, half or all 12 vehicle rows.
    const int scoreSteps[] = {3501, 6601, 9001, 11201};
    const int vehicleSteps[] = {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 300};
    const int before[] = {0, 6, 12};
    Game g;
    GameMonitor& gm = *g.gm;
    const StartingPool start = startingPool();
    ASSERT_EQ(gm.theDevider, start.divider) << "a first launch takes the starting divider";
    ASSERT_TRUE(smallPartIsSmall(start.pool, start.divider));

    int orders = 0;
    for (int b0 : before)
        for (int b1 : before)
            for (int b2 : before)
                for (int b3 : before) {
                    const int after[4] = {b0, b1, b2, b3};
                    if (!(b0 <= b1 && b1 <= b2 && b2 <= b3)) continue;
                    gm.rdmveh = start.pool;
                    gm.theDevider = start.divider;
                    gm.rdmvehPlus = start.galleryIndexes;
                    gm.highScore = gm.maxVehReached = 0;
                    int s = 0;
                    for (int v = 0; v <= 12; ++v) {
                        while (s < 4 && after[s] == v) {
                            gm.highScore = scoreSteps[s++];
                            gm.checkAchievments();
                            ASSERT_TRUE(smallPartIsSmall(gm.rdmveh, gm.theDevider))
                                << "score row " << s << " after " << v << " vehicle rows";
                        }
                        if (v == 12) break;
                        gm.maxVehReached = vehicleSteps[v];
                        gm.checkAchievments();
                        ASSERT_TRUE(smallPartIsSmall(gm.rdmveh, gm.theDevider))
                            << "vehicle row " << v + 1 << " after " << s << " score rows";
                    }
                    ASSERT_EQ(gm.rdmveh.size(), start.pool.size() + 16);
                    ASSERT_EQ(gm.theDevider, start.divider + 14);
                    g.w.frames(1);  // the notification's routines end
                    ++orders;
                }
    EXPECT_EQ(orders, 15);
}

TEST(LevelPool, AFreshGamesFirstVehicleIsRarelyHeavy) {
    Game g;
    int heavy = 0, smallPoints = 0;
    const auto trips = g.firstTrips(160);
    for (auto [category, vehicle] : trips) {
        heavy += isHeavy(vehicle);
        if (category == 0) {
            ++smallPoints;
            EXPECT_FALSE(isHeavy(vehicle)) << "vehicle " << vehicle << " at a small point";
        }
    }
    EXPECT_GT(smallPoints, 40) << "premise: both kinds of spawn point are drawn";
    EXPECT_LE(heavy * 10, static_cast<int>(trips.size())) << heavy << " heavy first vehicles";
}

// Pools written before: 21 small entries, then heavy ones, and the vehicles of a best score
// above 9000 inserted at their indexes, which took a heavy vehicle into the small part.
std::vector<int> olderPool() {
    std::vector<int> pool = {8,  9,  12, 13, 15, 16, 18, 19, 20, 22, 23, 24, 25,
                             26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 40, 41,
                             35, 36, 37, 40, 41, 35, 36, 37, 40, 41, 35};
    for (int j : {14, 38, 31}) pool.insert(pool.begin() + j, j);
    return pool;
}

TEST(LevelPool, AnOlderSavesPoolNeverPutsAHeavyVehicleAtASmallSpawnPoint) {
    garbage rec;
    rec.highScore = 9500;
    rec.maxVehs = 10;
    rec.rdmvehUpdated = olderPool();
    rec.theDeviderUpdated = 23;
    ASSERT_FALSE(smallPartIsSmall(*rec.rdmvehUpdated, 23)) << "premise: the stored pool is bad";
    Game g(rec);
    GameMonitor& gm = *g.gm;
    EXPECT_EQ(gm.rdmveh, *rec.rdmvehUpdated) << "the stored pool is read unchanged";

    // Every first trip of many runs, and a long series of draws for small points in one run.
    int smallPoints = 0;
    for (auto [category, vehicle] : g.firstTrips(60))
        if (category == 0) {
            ++smallPoints;
            EXPECT_FALSE(isHeavy(vehicle)) << "vehicle " << vehicle << " at a small point";
        }
    EXPECT_GT(smallPoints, 10);

    gm.startGame();
    g.w.frames(2);
    spawner& sp = *g.L.spawn;
    EXPECT_TRUE(smallPartIsSmall(sp.rdmvehPool, sp.deviderSmallBig));
    int heavyAtBig = 0;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(sp.chooseVehicle(0));
        ASSERT_FALSE(isHeavy(sp.rdmveh)) << "draw " << i;
        ASSERT_TRUE(sp.chooseVehicle(1));
        heavyAtBig += isHeavy(sp.rdmveh);
    }
    EXPECT_GT(heavyAtBig, 0) << "heavy vehicles still come at big spawn points";
}

TEST(LevelPool, APoolWithoutSmallVehiclesSpawnsAtBigPointsOnly) {
    garbage rec;
    rec.rdmvehUpdated = std::vector<int>();
    for (int k = 0; k < 8; ++k)
        for (int v : {35, 36, 37, 40, 41}) rec.rdmvehUpdated->push_back(v);
    rec.theDeviderUpdated = 21;
    Game g(rec);
    for (auto [category, vehicle] : g.firstTrips(30)) {
        EXPECT_EQ(category, 1) << "vehicle " << vehicle;
        EXPECT_TRUE(isHeavy(vehicle));
    }
}

}  // namespace
