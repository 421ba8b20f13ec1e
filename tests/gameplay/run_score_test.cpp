// Score, its animated label, the encouragement texts, the trip timer's text and the ticking.
#include <limits>

#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Vec3;

// Checks the texts, colours and sound a player gets during a trip: the timer's format, the score
// and its counting label, the encouragement messages, the ticking and the finished-trip counter.
// The scoring tests finish trips or cross a trigger and then step frame by frame to watch the
// label catch up with the score. The timed ones let the clock run down and sample the state at set
// moments.
TEST(TimerText, Format) {
    struct {
        float t;
        const char* text;
    } cases[] = {{75.456f, "01 : 15 : 045"},
                 {9.5f, "00 : 09 : 050"},
                 {10.0f, "00 : 10 : 000"},
                 {0.0f, "00 : 00 : 000"},
                 {600.25f, "10 : 00 : 025"},
                 {162.0f, "02 : 42 : 000"},
                 // A timer a dev command set far out converts without overflow.
                 {1e6f, "16666 : 40 : 000"},
                 {1e30f, "16666 : 40 : 000"},
                 {std::numeric_limits<float>::infinity(), "00 : 00 : 000"}};
    for (auto c : cases) {
        // The last field is hundredths cut to a whole number and padded to three digits: 75.456
        // gives 1 minute, 15 seconds and 45, shown as 045. Huge values are held at a million
        // seconds, which is 16666 minutes and 40 seconds, while infinity shows zeros.
        EXPECT_EQ(tv::VehsMonitor::formatTime(c.t), c.text) << c.t;
    }
}

TEST(Score, FinishCountsUpInYellowThenWhite) {
    RunWorld w;
    w.start();
    w.finishTrip();  // scored in the frame before the next trip started
    EXPECT_EQ(w.run().score, 100);
    EXPECT_EQ(w.run().scoreText->color, w.run().Yellow);
    // Below any score, so a first shown value of 0 counts as rising.
    int last = -1;
    bool rose = true;
    // Ends when the animation does; the cap of 60 frames keeps a label that never settles from
    // hanging the test.
    for (int i = 0; i < 60 && w.run().updateScoreText; ++i) {
        const int shown = std::stoi(w.run().scoreText->text);
        rose = rose && shown >= last;
        last = shown;
        if (w.run().updateScoreText && w.run().t < 1) {
            EXPECT_EQ(w.run().scoreText->color, w.run().Yellow);
        }
        w.step();
    }
    EXPECT_TRUE(rose);
    EXPECT_EQ(w.run().scoreText->text, "100");
    EXPECT_EQ(w.run().scoreText->color, w.run().white);
    // The next finished trip scores one more.
    w.finishTrip();
    EXPECT_EQ(w.run().score, 201);
}

TEST(Score, SecondChangeAnimatesFromTheFirstTarget) {
    RunWorld w(boxVehicles());
    w.start();
    auto* zone = w.obstacle("close event", Vec3(-900, 1, -900), Vec3(8, 4, 8), true);
    w.events()->currentSpeed = 40;
    // The points need a pass through the zone: two steps inside, then two steps 50 units away,
    // well outside its 8-unit width.
    w.body()->setPosition(zone->transform().position());
    w.step(2);
    w.body()->setPosition(Vec3(-900, 1, -850));
    w.step(2);
    ASSERT_EQ(w.run().score, 25);
    w.step(5);
    ASSERT_LT(std::stoi(w.run().scoreText->text), 25);  // still counting
    w.finishTrip();
    EXPECT_EQ(w.run().score, 125);
    // The second count starts at 25, the first target, and not at the smaller number the label
    // showed when it was interrupted. The label therefore jumps to at least 25 and then runs to
    // 125.
    EXPECT_EQ(w.run().tempScore, 25);
    EXPECT_GE(std::stoi(w.run().scoreText->text), 25);
    w.seconds(1.1f);
    EXPECT_EQ(w.run().scoreText->text, "125");
}

TEST(Score, FrozenAboveNineMillions) {
    RunWorld w;
    w.start();
    w.run().score = 9999999;
    w.finishTrip();
    EXPECT_EQ(w.run().score, 9999999);
    w.run().score = 9999998;
    w.finishTrip();
    // The limit is tested on the score before adding, so 9999998 still takes the points and ends
    // at 10000099. The bonus is 101, that of a second finish, although the first one added
    // nothing.
    EXPECT_EQ(w.run().score, 9999998 + 101);
}

TEST(Encouragement, FinishTextStaysAShortWhileLossTextsLonger) {
    struct {
        const char* what;
        float shown;  // seconds
    } cases[] = {{"finish", 1.2f}, {"crash", 2.0f}, {"time-out", 2.0f}};
    for (auto c : cases) {
        // Each case gets a run of its own, so no message or timer carries over from the one
        // before.
        tv::TestLevelOptions o;
        o.boxVehicles = true;
        o.maxTorque = 1e6f;
        RunWorld w(o);
        w.start();
        const std::string what = c.what;
        auto* label = w.run().encouragement.get();
        if (what == "finish") {
            w.finishTrip();
            // The finish was shown in the frame before the trip started.
            const std::string& text = label->text;
            EXPECT_TRUE(text == "Great !!" || text == "Keep AT IT !!" || text == "amazing !!" ||
                        text == "unstoppable !!")
                << text;
        } else if (what == "crash") {
            auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
            w.body()->setPosition(parked->transform().position());
            w.stepUntil([&] { return label->gameObject().activeSelf(); }, 5);
        } else {
            // Nothing is driven here; the trip is left alone until its time runs out.
            w.stepUntil([&] { return label->gameObject().activeSelf(); }, 2000);
        }
        ASSERT_TRUE(label->gameObject().activeSelf()) << what;
        // The cast cuts off the fraction, so adding a half rounds to the nearest frame.
        const int frames = static_cast<int>(c.shown / kStep + 0.5f);
        // Brackets the moment of hiding: still shown three frames early, gone one frame after the
        // expected time. The margin allows for the frame in which the text first appeared.
        w.step(frames - 3);
        EXPECT_TRUE(label->gameObject().activeSelf()) << what;
        w.step(4);
        EXPECT_FALSE(label->gameObject().activeSelf()) << what;
        EXPECT_EQ(label->color, w.run().Special) << what;
    }
}

TEST(Ticking, PitchRisesInTheLastTenSecondsAndStopsAt1_2) {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    o.maxTorque = 1e6f;
    RunWorld w(o);
    w.start();
    w.stepUntil([&] { return w.run().timer <= 10; }, 2000);
    auto* tick = w.run().ticking.get();
    EXPECT_TRUE(tick->isPlaying());
    // The pitch follows the remaining time: about 0.865 at 10 seconds and 0.965 at 5.
    EXPECT_NEAR(tick->pitch, 1 / w.run().timer + 0.765f, 1e-4f);
    w.stepUntil([&] { return w.run().timer <= 5; }, 2000);
    EXPECT_NEAR(tick->pitch, 1 / w.run().timer + 0.765f, 1e-4f);
    w.stepUntil([&] { return w.run().timer <= 1; }, 2000);
    // The formula would give 1.765 at one second, but the rise stops once 1.2 is reached, at about
    // 2.3 seconds left. The last step may overshoot slightly, hence a range and not an exact
    // value.
    EXPECT_GE(tick->pitch, 1.2f);
    EXPECT_LT(tick->pitch, 1.21f);
    EXPECT_EQ(w.run().timerText->color, w.run().blood);
}

TEST(Ticking, FinishSilencesAndNextTripIsWhite) {
    tv::TestLevelOptions o;
    o.boxVehicles = true;
    o.maxTorque = 1e6f;
    RunWorld w(o);
    w.start();
    w.stepUntil([&] { return w.run().timer <= 8; }, 2000);
    // Makes sure there is a sound to silence; otherwise the check after the finish would pass
    // without proving anything.
    ASSERT_TRUE(w.run().ticking->isPlaying());
    w.finishTrip();
    EXPECT_FALSE(w.run().ticking->isPlaying());
    EXPECT_EQ(w.run().timerText->color, w.run().white);
}

TEST(CounterLabel, ShowsFinishedTripsThenGreenThenStays) {
    RunWorld w;
    w.start();
    EXPECT_EQ(w.run().vehsText->text, "0 / 25");
    for (int k = 1; k <= 26; ++k) {
        w.finishTrip();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (k == 3) {
            EXPECT_EQ(w.run().vehsText->text, "3 / 25");
        }
        // The colour changes with the 25th finish, so white is only expected up to the 24th.
        if (k < 25) {
            EXPECT_EQ(w.run().vehsText->color, w.run().white);
        }
    }
    // 25 finished: green; 26 finished: the label is no longer changed.
    EXPECT_EQ(w.run().vehsText->text, "25 / 25");
    EXPECT_EQ(w.run().vehsText->color, w.run().Green);
}

}  // namespace
}  // namespace tvtest
