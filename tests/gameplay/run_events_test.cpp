// Vehicle events through real contacts and triggers: hazards, close calls, bumps, the finish.
#include "platform/render.h"
#include "run_fixture.h"
#include "vehicles/trailerEvent.h"

namespace tvtest {
namespace {

using tv::Vec3;
using Kind = tv::gs::LocalGameService::Call::Kind;

// One row for each kind of hazard: the tag it is found by, the saved counter it raises, the number
// of its one-time achievement, and whether its collider is a trigger.
struct Hazard {
    const char* tag;
    const char* key;
    int number;
    bool trigger;
};

class HazardLoss : public ::testing::TestWithParam<Hazard> {};

// Drops the vehicle into the hazard and follows one loss through the run state, the saved counter,
// the sounds, the explosion and the calls to the game service.
TEST_P(HazardLoss, LosesCountsAndExplodes) {
    const Hazard c = GetParam();
    RunWorld w;
    w.start();
    w.seconds(0.5f);
    tv::GameObject* h = w.L.hazard(c.tag);
    ASSERT_NE(h, nullptr);
    const Vec3 at = h->transform().position() + Vec3(2.0f, 0, 0);  // inside, off centre
    w.body()->setPosition(at);
    // Stops on the very frame the loss appears, because stopEmit is already lowered one step
    // later.
    w.stepUntil([&] { return w.run().lose; }, 5);
    // Raised for the driver control, which ends the skid marks and lowers it again.
    EXPECT_TRUE(w.events()->stopEmit);
    w.step();
    EXPECT_FALSE(w.events()->stopEmit);

    EXPECT_EQ(w.pref(c.key), 1);
    EXPECT_EQ(w.run().startScore, 0);  // hazards take back only the close calls
    EXPECT_TRUE(w.body()->isKinematic());
    // timerO holds the trip timer's reading at the moment of the loss. It stays at zero in a
    // vehicle that has not lost.
    EXPECT_GT(w.events()->timerO, 0.0f);
    const std::string& text = w.run().encouragement->text;
    EXPECT_TRUE(text == "OUCH !!!" || text == "NOOOOOOOO !!!") << text;
    auto* boom = w.events()->explosion.get();
    EXPECT_TRUE(boom->isPlaying());
    const std::string tag = c.tag;
    // Only the pool has a sound of its own; the other three hazards share the pipe sound.
    tv::AudioSource* sound = tag == "pool trap" ? w.run().pool.get() : w.run().pipe.get();
    EXPECT_TRUE(sound->isPlaying());
    if (c.trigger) {
        // 15 % of the way from the collider's point nearest the vehicle towards its centre.
        auto* col = h->GetComponent<tv::Collider>();
        const Vec3 near = col->ClosestPoint(w.veh()->transform().position());
        const Vec3 want = glm::mix(near, col->bounds().center(), 0.15f);
        EXPECT_LT(glm::distance(boom->transform().position(), want), 0.05f);
    }
    int unlocks = 0, increments = 0;
    const auto& id = *tv::GPGAchievmentsAndLeaderBoards::oneTimeId(*w.scene, c.number);
    // The one-time unlock is matched by its id and must come exactly once. Increments are only
    // required to be present, since one count may advance several achievements.
    for (auto& call : w.service->calls()) {
        if (call.kind == Kind::Progress && call.id == id) ++unlocks;
        if (call.kind == Kind::Increment) ++increments;
    }
    EXPECT_EQ(unlocks, 1);
    EXPECT_GE(increments, 1);
}

INSTANTIATE_TEST_SUITE_P(Tags, HazardLoss,
                         ::testing::Values(Hazard{"gas trap", "gasDeaths", 1, false},
                                           Hazard{"fuel trap", "fuelDeaths", 2, false},
                                           Hazard{"death trap", "pipeDeaths", 3, true},
                                           Hazard{"pool trap", "poolDeaths", 4, true}),
                         [](const auto& i) {
                             // The saved counter's key names the case, because the tags contain
                             // spaces and GoogleTest does not allow those in test names.
                             std::string n = i.param.key;
                             return n;
                         });

// The count is stored before the run starts. The trip is still lost as usual, but at 105 the
// counter is full, so nothing is saved or sent.
TEST(VehicleEvents, CounterAt105IsNeitherIncrementedNorReported) {
    RunWorld w;
    w.platform.prefs.SetInt("gasDeaths", 105);
    w.start();
    w.body()->setPosition(w.L.hazard("gas trap")->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    w.step();
    EXPECT_EQ(w.pref("gasDeaths"), 105);
    EXPECT_EQ(w.serviceCalls(Kind::Increment), 0);
    EXPECT_EQ(w.serviceCalls(Kind::Progress), 0);
}

// Leaving another vehicle's close-call zone: points only above 15 km/h.
TEST(VehicleEvents, CloseCallNeedsMoreThan15) {
    struct {
        float speed;
        int points;
    } cases[] = {{15.0f, 0}, {15.1f, 25}};
    for (auto c : cases) {
        RunWorld w(boxVehicles());
        w.start();
        // The first finish brings 100 points, which is why the score checked below starts from
        // 100.
        w.finishTrip();
        // The first vehicle now waits at its start, in the hold, with its close-call zone.
        tv::Transform& other = w.run().allVehs[0]->transform();
        // The zone is found by its place among the vehicle's children. The tag check catches a
        // change in that order before the test goes on with the wrong collider.
        tv::Collider* zone = other.GetChild(3)->gameObject().GetComponent<tv::Collider>();
        ASSERT_TRUE(zone && zone->CompareTag("close event"));
        // Side by side with it, inside its zone and clear of its body; then far away.
        w.body()->setRotation(other.rotation());
        w.body()->setPosition(other.TransformPoint(Vec3(2.5f, 0, 0)));
        // Box vehicles have no drive, so the speed is set by hand to either side of the limit.
        // Points come on leaving the zone: the first two steps enter it, the next two leave it.
        w.events()->currentSpeed = c.speed;
        w.step(2);
        ASSERT_FALSE(w.run().lose) << "touched the other vehicle";
        w.body()->setPosition(other.TransformPoint(Vec3(40, 0, 0)));
        w.step(2);
        EXPECT_EQ(w.run().score, 100 + c.points) << c.speed;
        EXPECT_EQ(w.run().startScore, c.points) << c.speed;
        EXPECT_EQ(w.pref("closeCallEvents"), c.points ? 1 : 0);
        if (c.points) {
            EXPECT_TRUE(w.run().closeCallSound->isPlaying());
            const std::string& text = w.run().encouragement->text;
            EXPECT_TRUE(text == "CLOSE CALL !" || text == "too close !") << text;
        }
    }
}

// The same wall is hit three times: too slowly to be heard, fast in an ordinary vehicle, and fast
// in the loud one. A bump is not a crash, so the trip goes on each time.
TEST(VehicleEvents, BumpVolumeFromSpeed) {
    struct {
        int vehicle;  // 36 is a heavy, loud template
        float speed;
        bool plays;
        float volume;
    } cases[] = {{3, 10, false, 0}, {3, 60, true, 0.4f}, {36, 60, true, 0.75f}};
    for (auto c : cases) {
        tv::TestLevelOptions o;
        o.boxVehicles = true;
        // Every slot holds the same template, so the vehicle is known whichever slot is drawn.
        o.pool.assign(6, c.vehicle);
        o.devider = 6;
        RunWorld w(o);
        w.start();
        w.step(10);  // settled on the ground: that contact is behind us
        w.events()->currentSpeed = c.speed;
        w.body()->setPosition(w.L.wall->transform().position());
        w.step(2);
        EXPECT_FALSE(w.run().lose);
        EXPECT_EQ(w.run().bump->isPlaying(), c.plays) << c.vehicle << " at " << c.speed;
        if (c.plays) {
            EXPECT_NEAR(w.run().bump->volume, c.volume, 1e-5f);
        }
    }
}

TEST(VehicleEvents, AfterTheFinishContactsAreIgnored) {
    RunWorld w;
    w.start();
    // Taken before the finish, because events() follows the driven vehicle and would then return
    // the next one's.
    tv::CarEvents* first = w.events();
    w.finishTrip();
    EXPECT_TRUE(first->check);
    EXPECT_TRUE(w.run().allVehs[0]->noControl);
    // The driven vehicle runs into the finished one: one crash, told once.
    tv::GameObject* finished = &w.run().allVehs[0]->gameObject();
    w.body()->setPosition(finished->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    w.step();
    EXPECT_EQ(w.pref("crashDeaths"), 1);
    // One crash costs 50. If the finished vehicle had answered the contact as well, the counter
    // would read 2 and its own timerO would no longer be zero.
    EXPECT_EQ(w.run().startScore, 50);
    EXPECT_EQ(first->timerO, 0.0f);
}

TEST(VehicleEvents, FinishIgnoredOnceLost) {
    RunWorld w;
    w.start();
    w.body()->setPosition(w.L.hazard("gas trap")->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    // Even dragged into the finish, a lost vehicle does not finish.
    w.body()->setPosition(w.L.finishLight->transform().position() + Vec3(0, 5, 0));
    w.step(3);
    EXPECT_FALSE(w.events()->check);
    EXPECT_EQ(w.run().lateVehConter, 0);
}

TEST(VehicleEvents, FinishStopsRecordingAndSwapsTheMarkers) {
    RunWorld w;
    w.start();
    // Both pointers are taken before the finish, since currentshadow moves on to the next
    // vehicle's recording.
    tv::TrackerShadow* ts = w.run().currentshadow.get();
    tv::GameObject* passive = ts->passivLocator.get();
    EXPECT_TRUE(ts->activeLocator->activeSelf());
    w.finishTrip();
    EXPECT_FALSE(ts->record);
    EXPECT_TRUE(ts->noControl);
    // The finish lets go of the active marker altogether, so the reference itself is empty, while
    // the passive one is switched on.
    EXPECT_FALSE(ts->activeLocator);
    EXPECT_TRUE(passive->activeSelf());
    EXPECT_EQ(w.run().score, 100);
    EXPECT_TRUE(w.run().finish->isPlaying());
}

}  // namespace
}  // namespace tvtest

namespace tvtest {
namespace {

// A level where every vehicle is template 4 and that template tows, so the first trip is sure to
// have a trailer.
tv::TestLevelOptions towing() {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    o.pool.assign(6, 4);
    o.devider = 6;
    o.trailerVehicles = {4};
    return o;
}

// Reads through the current shadow, so the result changes with each trip. A test that needs the
// old trailer after a finish must keep the pointer.
tv::Rigidbody* trailerOf(RunWorld& w) {
    return w.run().currentshadow->trailerBody.get();
}

TEST(Trailer, RecordsWithTheVehicle) {
    RunWorld w(towing());
    w.start();
    ASSERT_NE(trailerOf(w), nullptr);
    w.step(10);
    tv::TrackerShadow& ts = *w.run().currentshadow;
    EXPECT_EQ(ts.storedPosTrailer.size(), ts.storedPos.size());
    EXPECT_EQ(ts.storedRotTrailer.size(), ts.storedPos.size());
    const std::size_t last = ts.storedPos.size() - 1;
    // The recording sits 0.01 above the body it was taken from, and the check allows for that
    // lift.
    const tv::Vec3 want = trailerOf(w)->position() + tv::Vec3(0, 0.01f, 0);
    EXPECT_LT(glm::distance(ts.trailerPosAt(last), want), 0.02f);
    // A rotation and its negated quaternion are the same turn, so the sign of the dot product is
    // ignored.
    EXPECT_GT(std::abs(glm::dot(ts.trailerRotAt(last), trailerOf(w)->rotation())), 0.999f);
}

// Only the trailer is put into the obstacle. The trip is lost with the crash sound and the freeze,
// yet no crash is counted and no 50 points are taken.
TEST(Trailer, TouchingAVehicleLosesWithoutCounting) {
    RunWorld w(towing());
    w.start();
    w.seconds(1.0f);
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    trailerOf(w)->setPosition(parked->transform().position());
    w.stepUntil([&] { return w.run().lose; }, 5);
    w.step(2);
    EXPECT_EQ(w.pref("crashDeaths"), 0);
    EXPECT_EQ(w.run().startScore, 0);
    EXPECT_TRUE(w.run().Crash->isPlaying());
    EXPECT_TRUE(w.body()->isKinematic());
    EXPECT_TRUE(trailerOf(w)->isKinematic());  // frozen with the vehicle
    // Skids end and the closing delay runs from the crash, as for the vehicle's own losses.
    EXPECT_TRUE(w.events()->stopEmit);
    const float crashAt = w.events()->timerO;
    EXPECT_GT(crashAt, 0.0f);
    w.stepUntil([&] { return w.L.loseMenu->activeSelf(); }, 400);
    // The delay is measured from the crash: with 8 s left the menu would open near 5 s, give or
    // take two steps.
    EXPECT_NEAR(w.run().timer, crashAt - 3.0f, 2 * kStep);
}

// Only the trailer is moved into the finish column, and it must finish the trip just as the
// vehicle would: recording ends, the markers change over and 100 points are given.
TEST(Trailer, ReachingTheFinishFinishesTheTrip) {
    RunWorld w(towing());
    w.start();
    tv::TrackerShadow* ts = w.run().currentshadow.get();
    const int before = w.run().lateVehConter;
    trailerOf(w)->setPosition(w.L.finishLight->transform().position() + Vec3(0, 6, 0));
    w.stepUntil([&] { return w.run().lateVehConter == before + 1; }, 5);
    EXPECT_TRUE(ts->noControl);
    EXPECT_FALSE(ts->record);
    EXPECT_TRUE(ts->passivLocator->activeSelf());
    EXPECT_EQ(w.run().score, 100);
}

}  // namespace
}  // namespace tvtest
