// Display-vehicle achievements: thresholds, pool insertion, saves, the notification, and the
// pool loaded from an earlier launch.
#include <gtest/gtest.h>

#include <algorithm>

#include "../services/launch_fixture.h"

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

using tvtest::Launch;
using tvtest::LaunchOptions;
using tvtest::record;

int countOf(const std::vector<int>& v, int x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

TEST(ProgressAchievements, ThresholdsOpenTheirDisplayVehicle) {
    struct Case {
        int highScore, maxVehs;
        int display;  // -1: none opens
        int index, position;
        int dividerGain;
    };
    const Case cases[] = {
        {3500, 0, -1, 0, 0, 0}, {3501, 0, 1, 14, 14, 1}, {0, 24, -1, 0, 0, 0},
        {0, 25, 0, 10, 10, 1},  {6601, 0, 3, 38, 38, 1},  // 14 first, then the big 38
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.highScore << " / " << c.maxVehs);
        Launch l;
        l.localSaves = 0;
        l.gm->highScore = c.highScore;
        l.gm->maxVehReached = c.maxVehs;
        l.gm->checkAchievments();
        if (c.display < 0) {
            EXPECT_EQ(l.gm->rdmveh, tvtest::startingPool());
            EXPECT_EQ(l.gm->notifChecker, 0);
            EXPECT_FALSE(l.notif->activeSelf());
            EXPECT_EQ(l.localSaves, 0);
            for (auto* part : l.galleryParts) EXPECT_NE(part->sharedMaterial(), l.openLook);
            continue;
        }
        EXPECT_EQ(l.galleryParts[c.display]->sharedMaterial(), l.openLook);
        EXPECT_EQ(l.gm->achivementsVehiclesText[c.display]->text, "Unlocked");
        EXPECT_EQ(l.gm->achivementsVehiclesText[c.display]->color, l.special->color);
        ASSERT_GT(l.gm->rdmveh.size(), static_cast<std::size_t>(c.position));
        EXPECT_EQ(l.gm->rdmveh[c.position], c.index);
        EXPECT_EQ(l.gm->theDevider, 21 + c.dividerGain);
        EXPECT_EQ(l.gm->rdmvehPlus[c.display], -1);
        EXPECT_TRUE(l.gm->updateLoseAchievements);
        EXPECT_TRUE(l.notif->activeSelf());
        EXPECT_EQ(l.fileRecord()->rdmvehUpdated->size(), l.gm->rdmveh.size());
    }
}

TEST(ProgressAchievements, AllSixteenRowsInOneEvaluation) {
    Launch l;
    l.localSaves = 0;
    const int plays = l.gm->notifAnimation->playCount();
    l.gm->highScore = 11201;
    l.gm->maxVehReached = 300;
    l.gm->checkAchievments();

    EXPECT_EQ(l.gm->rdmveh.size(), tvtest::startingPool().size() + 16);
    for (int j : tvtest::kPlus) EXPECT_EQ(countOf(l.gm->rdmveh, j), 1) << j;
    EXPECT_EQ(l.gm->theDevider, 21 + 14);
    // The last eight go to the front, each at its own position.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(l.gm->rdmveh[j], j);
    for (auto* part : l.galleryParts) EXPECT_EQ(part->sharedMaterial(), l.openLook);
    EXPECT_EQ(l.localSaves, 16);
    EXPECT_EQ(l.gm->notifChecker, 16);
    EXPECT_EQ(l.gm->notifAnimation->playCount(), plays + 1);
    EXPECT_EQ(l.fileRecord()->rdmvehUpdated->size(), l.gm->rdmveh.size());

    // The notification goes down 2.5 s later.
    l.w.run(2.4f);
    EXPECT_TRUE(l.notif->activeSelf());
    l.w.run(0.2f);
    EXPECT_FALSE(l.notif->activeSelf());

    // A second evaluation adds nothing and shows nothing.
    l.localSaves = 0;
    l.gm->checkAchievments();
    EXPECT_EQ(l.gm->rdmveh.size(), tvtest::startingPool().size() + 16);
    EXPECT_EQ(l.gm->notifChecker, 0);
    EXPECT_FALSE(l.notif->activeSelf());
    EXPECT_EQ(l.localSaves, 0);
}

TEST(ProgressAchievements, TracksStopAtTheFirstUnreachedRow) {
    Launch l;
    l.gm->highScore = 9001;    // rows 3500, 6600, 9000; not 11200
    l.gm->maxVehReached = 60;  // rows 25 and 50
    l.gm->checkAchievments();
    EXPECT_EQ(l.gm->notifChecker, 5);
    for (int j : {14, 38, 31, 10, 11}) EXPECT_EQ(countOf(l.gm->rdmveh, j), 1) << j;
    for (int j : {39, 17}) EXPECT_EQ(countOf(l.gm->rdmveh, j), 0) << j;
}

TEST(ProgressAchievements, APoolFromAnEarlierLaunchGainsNoDuplicates) {
    // The stored pool already holds 14 (brought by an earlier launch) and a repeated 8.
    std::vector<int32_t> stored = tvtest::startingPool32();
    stored.insert(stored.begin() + 14, 14);
    stored.push_back(8);
    Launch l(LaunchOptions().withFile(record(3600, 0, stored, 22)));
    // The evaluation after the load met row 3500 with its entry still set.
    EXPECT_EQ(l.gm->rdmveh, std::vector<int>(stored.begin(), stored.end()));
    EXPECT_EQ(l.gm->theDevider, 22);
    EXPECT_EQ(l.gm->rdmvehPlus[1], -1);
    EXPECT_EQ(l.gm->notifChecker, 0);
    EXPECT_FALSE(l.gm->updateLoseAchievements);
    EXPECT_EQ(l.localSaves, 0);
    // The display vehicle still opens.
    EXPECT_EQ(l.galleryParts[1]->sharedMaterial(), l.openLook);
}

TEST(ProgressAchievements, PoolTooShortForTheIndexIsLoggedAndSkipped) {
    Launch l(LaunchOptions().withSetup([](GameMonitor& gm) { gm.rdmveh = {8, 9, 12}; }));
    LogCapture log;
    l.gm->highScore = 3501;
    l.gm->checkAchievments();
    EXPECT_TRUE(log.contains("too few to insert vehicle 14"));
    EXPECT_EQ(l.gm->rdmveh, (std::vector<int>{8, 9, 12}));
    EXPECT_EQ(l.gm->rdmvehPlus[1], 14);  // may still join once the pool is long enough
    EXPECT_EQ(l.galleryParts[1]->sharedMaterial(), l.openLook);
}

}  // namespace
}  // namespace tv
