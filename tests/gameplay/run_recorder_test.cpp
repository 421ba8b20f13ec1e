// The path recorder: one sample per physics step while driven, replay behind the start hold,
// holding the last pose, freezing on a loss.
#include "platform/render.h"
#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Quat;
using tv::Vec3;

constexpr int kDriven = 110;  // steps of the first trip: longer than the hold

// Drives the first trip along a straight line, one step per frame, checking each sample as it
// is stored, then finishes it.
void driveFirstTrip(RunWorld& w, tv::TrackerShadow& ts) {
    const Vec3 start = w.veh()->transform().position();
    for (int i = 0; i < kDriven; ++i) {
        w.body()->setPosition(start + Vec3(0.05f * static_cast<float>(i), 0, 0));
        w.body()->setVelocity(Vec3(0));
        const Vec3 before = w.veh()->transform().position();
        const std::size_t n = ts.storedPos.size();
        const int kmh = ts.speed;  // the driver control's last speed
        w.step();
        ASSERT_EQ(ts.storedPos.size(), n + 1);
        EXPECT_LT(glm::distance(ts.storedPos.back(), before + Vec3(0, 0.01f, 0)), 1e-5f);
        EXPECT_EQ(ts.storedspeed.back(), kmh);
        EXPECT_EQ(ts.timer, static_cast<int>(n + 1));
    }
    EXPECT_TRUE(ts.storedPosTrailer.empty());
    EXPECT_TRUE(ts.storedRotTrailer.empty());
    w.finishTrip();
}

TEST(Recorder, ReplaysEverySampleAfterTheHoldThenHoldsTheLast) {
    RunWorld w;
    w.start();
    tv::TrackerShadow& ts = *w.run().currentshadow;
    ts.wheelsAnim.push_back(
        w.veh()->transform().GetChild(0)->gameObject().AddComponent<tv::Animator>());
    driveFirstTrip(w, ts);
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t n = ts.storedPos.size();
    ASSERT_GE(n, static_cast<std::size_t>(kDriven));
    EXPECT_TRUE(ts.playRecord);
    tv::Animator* wheels = ts.wheelsAnim[0].get();

    // Follow the replay frame by frame.
    std::vector<int> shown;
    for (int f = 0; f < 95 + static_cast<int>(n) + 20; ++f) {
        w.step();
        const Vec3 p = ts.transform().position();
        int idx = -1;
        for (std::size_t i = 0; i < n && idx < 0; ++i)
            if (glm::distance(p, ts.storedPos[i]) < 1e-5f &&
                std::abs(glm::dot(ts.transform().rotation(), ts.storedRot[i])) > 1 - 1e-6f)
                idx = static_cast<int>(i);
        ASSERT_GE(idx, 0) << "frame " << f << " shows no recorded pose";
        shown.push_back(idx);
        if (f == 0) {
            EXPECT_TRUE(ts.mute);
        }
        EXPECT_FALSE(w.run().lose);
    }
    // Sample 0 through the hold (90 steps) and the first replayed step.
    int held = 0;
    while (held < static_cast<int>(shown.size()) && shown[held] == 0) ++held;
    EXPECT_GE(held, 91);
    EXPECT_LE(held, 92);
    // Then every sample once, in order, then the last one for good.
    for (std::size_t i = 1; i < n; ++i) {
        ASSERT_EQ(shown[held + i - 1], static_cast<int>(i));
    }
    for (std::size_t f = held + n - 1; f < shown.size(); ++f)
        EXPECT_EQ(shown[f], static_cast<int>(n - 1));
    EXPECT_FALSE(ts.playRecord);
    EXPECT_FALSE(wheels->enabled());
    // A finished recording holds no slack.
    EXPECT_EQ(ts.recordingBytes(), n * (sizeof(Vec3) + sizeof(Quat) + sizeof(std::int32_t)));
}

TEST(Recorder, TrailerPosesPackWithinAFractionOfAMillimetreAndDegree) {
    const Quat rotations[] = {
        Quat(1, 0, 0, 0),
        Quat(-1, 0, 0, 0),
        Quat(0, 0, 1, 0),  // half a turn: no real part at all
        glm::angleAxis(3.1f, glm::normalize(Vec3(0.2f, 1, -0.1f))),
        glm::angleAxis(-2.0f, glm::normalize(Vec3(1, 1, 1))),
        Quat(0.5f, -0.5f, 0.5f, -0.5f),  // all components alike
        glm::normalize(Quat(0.01f, 0.7f, -0.7f, 0.02f)),
    };
    for (const Quat& q : rotations) {
        const Quat back = tv::TrackerShadow::unpackRotation(tv::TrackerShadow::packRotation(q));
        const Quat rel = glm::inverse(q) * back;
        EXPECT_LT(2 * glm::length(Vec3(rel.x, rel.y, rel.z)), 2e-4f)  // radians
            << q.w << " " << q.x << " " << q.y << " " << q.z;
    }
    struct {
        Vec3 offset, back;
    } offsets[] = {
        {Vec3(0), Vec3(0)},
        {Vec3(1.2344f, -0.5f, -6.0006f), Vec3(1.234f, -0.5f, -6.001f)},
        {Vec3(40, -40, 32.767f), Vec3(32.767f, -32.767f, 32.767f)},  // held at the range
    };
    for (const auto& c : offsets) {
        const Vec3 got = tv::TrackerShadow::unpackOffset(tv::TrackerShadow::packOffset(c.offset));
        EXPECT_LT(glm::distance(got, c.back), 1e-4f) << c.offset.x;
    }
}

TEST(Recorder, LossFreezesEveryReplay) {
    RunWorld w;
    w.start();
    tv::TrackerShadow& first = *w.run().currentshadow;
    first.wheelsAnim.push_back(
        w.veh()->transform().GetChild(0)->gameObject().AddComponent<tv::Animator>());
    driveFirstTrip(w, first);
    ASSERT_FALSE(HasFatalFailure());
    w.seconds(2.0f);  // past the hold: the first vehicle is on its way
    ASSERT_TRUE(first.playRecord);
    ASSERT_TRUE(first.wheelsAnim[0]->enabled());
    auto* parked = w.obstacle("vehicle", Vec3(-1000, 1, -1000), Vec3(4, 2, 6), false);
    w.body()->setPosition(parked->transform().position());
    w.stepUntil([&] { return first.lost; }, 5);
    const Vec3 p = first.transform().position();
    const int idx = first.timer;
    w.step(30);
    EXPECT_EQ(first.transform().position(), p);
    EXPECT_EQ(first.timer, idx);
    EXPECT_FALSE(first.wheelsAnim[0]->enabled());
    EXPECT_TRUE(w.run().currentshadow->mute);
}

// A lone recorder with a few samples, as a vehicle template carries it.
struct LoneRecorder {
    World w;
    tv::GameObject* go;
    tv::TrackerShadow* ts;
    tv::Animator* wheel;
    LoneRecorder() {
        tv::Scene::BuildScope build(*w.scene);
        go = w.scene->CreateGameObject("vehicle");
        wheel = w.scene->CreateGameObject("wheel", &go->transform())->AddComponent<tv::Animator>();
        ts = go->AddComponent<tv::TrackerShadow>();
        ts->wheelsAnim.push_back(wheel);
    }
};

TEST(Recorder, WheelSpeedFromTheRecordedSpeed) {
    struct {
        int kmh;
        float anim;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {29, 1}, {30, 1}, {31, 2}, {140, 2}};
    for (auto c : cases) {
        LoneRecorder r;
        EXPECT_FALSE(r.wheel->enabled());
        r.ts->storedPos = {Vec3(1, 2, 3), Vec3(2, 2, 3)};
        r.ts->storedRot = {Quat(1, 0, 0, 0), Quat(1, 0, 0, 0)};
        r.ts->storedspeed = {c.kmh, c.kmh};
        r.ts->playRecord = true;
        r.w.frames(1, kStep);
        EXPECT_TRUE(r.wheel->enabled()) << c.kmh;
        EXPECT_EQ(r.wheel->speed, c.anim) << c.kmh;
        EXPECT_EQ(r.go->transform().position(), Vec3(1, 2, 3));
    }
}

TEST(Recorder, NothingRecordedStaysPut) {
    LoneRecorder r;
    r.go->transform().setPosition(Vec3(5, 0, 5));
    r.ts->playRecord = true;
    tv::LogCapture log;
    r.w.frames(3, kStep);
    EXPECT_EQ(r.go->transform().position(), Vec3(5, 0, 5));
    EXPECT_FALSE(r.ts->playRecord);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace tvtest
