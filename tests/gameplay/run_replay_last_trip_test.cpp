// Replaying the last trip from the lose menu: which slot, which spawn point, which vehicle,
// what carries over, and the limit of 30.
#include <set>

#include "platform/ui.h"
#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Vec3;

// Drives a run to a chosen trip, crashes the driven vehicle into a parked obstacle, clicks the
// lose menu's Replay button and compares the new trip with the lost one. The tests catch the run
// while it fills, on its 25th vehicle, in recycling and at the replay limit. The state is read
// before the crash and again once the countdown has started, because the replay overwrites the
// spawner's and the run's fields in place.
struct Lost {
    int slot;
    int vehicle;
    Vec3 spawnedAt;
    tv::GameObject* obj;
};

// Crashes the driven vehicle and steps to the lose menu; returns what was lost.
Lost loseTrip(RunWorld& w, tv::GameObject* parked, const Vec3& spawnedAt) {
    // Read before the crash, in the member order of the struct. The replay destroys this vehicle,
    // so the tests only compare the pointer by address and never follow it.
    Lost l{w.run().count, w.sp().rdmveh, spawnedAt, w.veh()};
    w.body()->setPosition(parked->transform().position());
    // Waits for the menu itself, not just the loss, since the replay button is a child of the menu
    // and is clicked next.
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    return l;
}

tv::Button* replayButton(RunWorld& w) {
    return w.L.loseMenu->transform().Find("Replay")->gameObject().GetComponent<tv::Button>();
}

// Vehicles under the run's holder that are not being destroyed.
std::set<tv::GameObject*> live(RunWorld& w) {
    // A vehicle queued for destruction can still be a child of the holder; leaving it out keeps a
    // replaced vehicle and its replacement from both being counted.
    std::set<tv::GameObject*> out;
    tv::Transform& vp = w.sp().vehsParent->transform();
    for (int i = 0; i < vp.childCount(); ++i)
        if (!vp.GetChild(i)->gameObject().destroyQueued())
            out.insert(&vp.GetChild(i)->gameObject());
    return out;
}

// Finishes trips until `trips` vehicles exist; returns where the last one was created.
Vec3 driveTo(RunWorld& w, int trips) {
    // Works up to 25 only: the counter stops there once recycling begins, so a higher target would
    // never be reached. The recycling test therefore counts its finished trips itself.
    while (w.sp().spawnCounter < trips) {
        w.finishTrip();
        // A fatal assertion leaves only the function it fires in, so without this check the loop
        // could go on with a broken run.
        if (::testing::Test::HasFatalFailure()) break;
    }
    return w.sp().actiVeh->transform().position();
}

TEST(ReplayLastTrip, FillingPhaseSameSlotSameSpawnPointOtherVehicle) {
    RunWorld w;
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    // Seven vehicles exist once six trips are finished, so the trip about to be lost is the
    // seventh and its zero-based slot is 6.
    const Vec3 at = driveTo(w, 7);
    ASSERT_EQ(w.sp().spawnCounter, 7);
    const int cycle = w.run().cycle;
    const int finishDraws = static_cast<int>(w.sp().random2.draws());
    const Lost lost = loseTrip(w, parked, at);
    ASSERT_EQ(lost.slot, 6);
    // The label and the score are read after the loss, so the later comparison shows that the
    // replay itself changes neither.
    const std::string counter = w.run().vehsText->text;
    const int score = w.run().score;
    auto before = live(w);
    const int clicks = w.L.shell->buttonClick->oneShotCount();

    replayButton(w)->Click();
    EXPECT_FALSE(w.L.loseMenu->activeSelf());
    EXPECT_FALSE(w.L.secondMenu->activeSelf());
    EXPECT_TRUE(w.L.gameUI->activeSelf());
    EXPECT_EQ(w.L.shell->buttonClick->oneShotCount(), clicks + 1);
    w.stepUntil([&] { return w.run().startCountDown; }, 5);

    EXPECT_EQ(w.run().count, 6);
    EXPECT_EQ(w.sp().spawnCounter, 7);
    EXPECT_NE(w.veh(), lost.obj);
    EXPECT_NE(w.sp().rdmveh, lost.vehicle);
    EXPECT_LT(glm::distance(w.sp().actiVeh->transform().position(), lost.spawnedAt), 0.1f);
    // More draws than before the loss mean that a finish was drawn again for the replacement.
    EXPECT_GT(static_cast<int>(w.sp().random2.draws()), finishDraws);
    // The slot stores an index into the finishers, so the pointer is turned back into its
    // position. A finisher missing from the list would give the list's size, which is no valid
    // index.
    EXPECT_EQ(w.sp().vehsFinishers[6],
              std::find(w.sp().finishers.begin(), w.sp().finishers.end(), w.sp().specficfinisher) -
                  w.sp().finishers.begin());
    EXPECT_EQ(w.run().cycle, cycle);
    EXPECT_EQ(w.run().limit, 1);
    EXPECT_EQ(w.run().score, score);
    EXPECT_EQ(w.run().vehsText->text, counter);
    EXPECT_FALSE(w.run().repeat);
    // Only the lost vehicle went; every other one replays from its start.
    auto after = live(w);
    // One vehicle leaves and one enters, so the size stays the same; the next check shows that the
    // one gone is the lost one.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(after.count(lost.obj));
    // Slots 0 to 5 hold the finished trips. Slot 6 is the one being driven again, so it is not
    // replaying.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(w.run().allVehs[i]->playRecord) << i;
        EXPECT_FALSE(w.run().allVehs[i]->lost) << i;
    }
    // The run goes on with 25 - 7 vehicles to add.
    for (int k = 0; k < 18; ++k) w.finishTrip();
    // 7 + 18 = 25: the replayed trip took no extra place in the filling phase.
    EXPECT_EQ(w.sp().spawnCounter, 25);
}

TEST(ReplayLastTrip, LastTripOfTheFillingPhaseKeepsItsSlotAndPoint) {
    RunWorld w;
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    const Vec3 at = driveTo(w, 25);
    ASSERT_EQ(w.sp().spawnCounter, 25);
    const Lost lost = loseTrip(w, parked, at);
    ASSERT_EQ(lost.slot, 24);
    auto before = live(w);
    replayButton(w)->Click();
    w.stepUntil([&] { return w.run().startCountDown; }, 5);
    EXPECT_EQ(w.run().count, 24);
    EXPECT_EQ(w.sp().spawnCounter, 25);
    EXPECT_NE(w.sp().rdmveh, lost.vehicle);
    EXPECT_LT(glm::distance(w.sp().actiVeh->transform().position(), lost.spawnedAt), 0.1f);
    auto after = live(w);
    EXPECT_EQ(after.size(), before.size());
    // With all 25 slots filled, a replay handled like an ordinary recycling spawn could remove
    // some other vehicle, so each survivor is checked by address.
    for (auto* v : before)
        if (v != lost.obj) {
            EXPECT_TRUE(after.count(v)) << "an earlier vehicle was destroyed";
        }
    // The next finished trip is the first of the recycling phase.
    w.finishTrip();
    EXPECT_EQ(live(w).size(), 25u);
}

TEST(ReplayLastTrip, RecyclingPhaseKeepsTheSlotDestroysNothingElse) {
    RunWorld w;
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    // 24 finished trips bring the 25th vehicle, so 27 leave the 28th trip under way, the third of
    // the recycling phase.
    for (int k = 0; k < 27; ++k) {
        w.finishTrip();
        ASSERT_FALSE(HasFatalFailure());
    }
    const int slot = w.run().count;
    const int entry = w.sp().rdms;
    const Vec3 at = w.sp().actiVeh->transform().position();
    const Lost lost = loseTrip(w, parked, at);
    auto before = live(w);
    replayButton(w)->Click();
    w.stepUntil([&] { return w.run().startCountDown; }, 5);
    EXPECT_EQ(w.run().count, slot);
    EXPECT_EQ(w.sp().rdms, entry);
    EXPECT_LT(glm::distance(w.sp().actiVeh->transform().position(), lost.spawnedAt), 0.1f);
    EXPECT_NE(w.sp().rdmveh, lost.vehicle);
    EXPECT_EQ(w.run().allVehs[slot]->gameObject().transform().parent(),
              &w.sp().vehsParent->transform());
    auto after = live(w);
    EXPECT_EQ(after.size(), before.size());
    for (auto* v : before)
        if (v != lost.obj) {
            EXPECT_TRUE(after.count(v));
        }
}

TEST(ReplayLastTrip, ThirtyReplaysThenOnlyTheToast) {
    RunWorld w;
    w.start();
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    // The caption counts replays already used, so the first loss shows 0/30 and the thirtieth
    // 29/30. The spawn position passed in is a dummy, as the returned value is ignored.
    for (int r = 0; r < 30; ++r) {
        loseTrip(w, parked, Vec3(0));
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(w.run().replayCaption->text,
                  "from last spawn\nlimit : " + std::to_string(r) + "/30");
        EXPECT_EQ(w.run().repeatImage->color, w.run().white);
        replayButton(w)->Click();
        w.stepUntil([&] { return w.run().startCountDown; }, 5);
        ASSERT_FALSE(HasFatalFailure());
    }
    loseTrip(w, parked, Vec3(0));
    EXPECT_EQ(w.run().replayCaption->text, "from last spawn\nlimit : 30/30");
    EXPECT_EQ(w.run().repeatImage->color, w.run().Grey);
    const std::size_t toasts = w.android->toasts().size();
    replayButton(w)->Click();
    // Gives a refused click two frames in which a spawn or a countdown would show up.
    w.step(2);
    ASSERT_EQ(w.android->toasts().size(), toasts + 1);
    EXPECT_EQ(w.android->toasts().back().text, "Replay limit reached");
    EXPECT_TRUE(w.L.loseMenu->activeSelf());
    EXPECT_EQ(w.run().limit, 30);
    EXPECT_FALSE(w.sp().spawn);
    EXPECT_FALSE(w.run().startCountDown);
}

}  // namespace
}  // namespace tvtest
