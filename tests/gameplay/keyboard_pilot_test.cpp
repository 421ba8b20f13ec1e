// The keyboard pilot on the real game: it drives through the keys alone, as a person at a
// keyboard does, and brings a fresh run's first trips home.
#include <gtest/gtest.h>

#include <vector>

#include "app/autoplay.h"
#include "content/level.h"
#include "gameplay/KeyboardPilot.h"
#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "test_support.h"
#include "vehicles/DriverSeat.h"

using namespace tv;

namespace {

TEST(KeyboardPilot, BringsAFreshRunsFirstTripsHomeThroughTheKeysAlone) {
    Log::setMinLevel(LogLevel::Error);
    tvtest::TempDir dir;
    Clock::fix(1);
    MyExtensions::ThreadSafeRandom::Forget();
    {
        Platform platform;
        platform.dataDir = dir.path();
        platform.prefs.open(dir.path() / "prefs.txt");
        Scene scene(platform);
        installPlatformSystems(scene);
        GameLevel level = buildGameLevel(scene);
        constexpr long kTrips = 3;
        Autoplay ap = installAutoplay(scene, level, 25, kTrips, "keyboard");
        ASSERT_NE(ap.keys, nullptr);
        ASSERT_EQ(ap.pilot, nullptr);
        Input& in = platform.input;
        int drivenFrames = 0, otherWriters = 0, keysMismatch = 0;
        for (long f = 0; f < 30000 && !ap.director->done(); ++f) {
            in.beginFrame();
            scene.step(0.02f);
            const KeyboardPilot::Keys& k = ap.keys->pressed();
            keysMismatch += k.up != in.GetKey(Key::Up) || k.down != in.GetKey(Key::Down) ||
                            k.left != in.GetKey(Key::Left) || k.right != in.GetKey(Key::Right);
            if (const DriverSeat* seat = DriverSeat::driven(level.run)) {
                drivenFrames += seat->writer() == DriverWriter::Keys;
                otherWriters +=
                    seat->writer() != DriverWriter::Keys && seat->writer() != DriverWriter::None;
            }
        }
        ASSERT_TRUE(ap.director->done());
        ASSERT_EQ(ap.director->summaries().size(), 1u);
        const RunSummary& s = ap.director->summaries().front();
        EXPECT_EQ(s.driver, "keyboard");
        EXPECT_EQ(s.trips, kTrips);
        EXPECT_EQ(s.finished, kTrips) << formatSummary(s, false);
        EXPECT_EQ(keysMismatch, 0) << "what it holds is what the keyboard holds";
        EXPECT_GT(drivenFrames, 1000) << "the keys drove the vehicles";
        EXPECT_EQ(otherWriters, 0) << "and nothing else did";
    }
    Clock::unfix();
}

// A trip lost (here by the clock) is tried again from the lose screen: the same vehicle from
// the same place, to a new finish. The pilot knows it for a second try lost on time (and
// drives it faster, with more room round the others), and the next new trip is a first try
// again with nothing remembered.
TEST(KeyboardPilot, KnowsATripTriedAgainAfterALoss) {
    Log::setMinLevel(LogLevel::Error);
    tvtest::TempDir dir;
    Clock::fix(1);
    MyExtensions::ThreadSafeRandom::Forget();
    {
        Platform platform;
        platform.dataDir = dir.path();
        platform.prefs.open(dir.path() / "prefs.txt");
        Scene scene(platform);
        installPlatformSystems(scene);
        GameLevel level = buildGameLevel(scene);
        Autoplay ap = installAutoplay(scene, level, 25, 3, "keyboard");
        ASSERT_NE(ap.keys, nullptr);
        VehsMonitor& vm = *level.run;
        std::vector<int> tries;  // of each trip as it got under way
        std::vector<bool> onTime;
        const GameObject* veh = nullptr;
        int liveFrames = 0;
        for (long f = 0; f < 40000 && !ap.director->done(); ++f) {
            platform.input.beginFrame();
            scene.step(0.02f);
            if (!(vm.startCountDown && !vm.activate && !vm.lose)) {
                veh = nullptr;
                continue;
            }
            if (veh != vm.currentActveh.get()) {
                veh = vm.currentActveh.get();
                liveFrames = 0;
            }
            if (++liveFrames == 50) {
                tries.push_back(ap.keys->tries());
                onTime.push_back(ap.keys->lostOnTime());
            }
            // The first trip runs out of time once it is under way.
            if (tries.size() == 1 && liveFrames == 100) vm.timer = 0.05f;
        }
        ASSERT_EQ(tries.size(), 3u);
        EXPECT_EQ(tries[0], 1);
        EXPECT_EQ(tries[1], 2) << "the replay of the lost trip";
        EXPECT_EQ(tries[2], 1) << "a new trip";
        EXPECT_EQ(onTime, (std::vector<bool>{false, true, false}));
    }
    Clock::unfix();
}

}  // namespace
