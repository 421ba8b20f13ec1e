// One frame (one physics step of 0.02 s) of a run in its recycling phase: N vehicles, every
// earlier one replaying a recording of about 30 s, the active one driven round a circle on
// open ground (held throttle and steering, the speed kept near 30 km/h; a box vehicle is
// given its speed) with its trip kept
// alive (its clock never runs out). The physics step's own share is timed inside the same
// frames (physics_us), so the game's work is read against it.
//
// Every timed frame must find the same trip live and the driven vehicle moving, or the
// benchmark stops with an error. TARVOCK_BENCH_BREAK=timer lets the trip's clock run out, to
// show the check refusing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../tests/test_support.h"
#include "bench_support.h"
#include "content/test_level.h"
#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/physics.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace {

using Clock = std::chrono::steady_clock;

// Brackets the physics world's step with two systems that read the clock.
struct StepClock {
    Clock::time_point started;
    double seconds = 0;
};
struct StepStart : tv::SceneSystem {
    StepClock* c;
    explicit StepStart(StepClock* clock) : c(clock) {}
    void fixedStep(tv::Scene&, float) override { c->started = Clock::now(); }
};
struct StepEnd : tv::SceneSystem {
    StepClock* c;
    explicit StepEnd(StepClock* clock) : c(clock) {}
    void fixedStep(tv::Scene&, float) override {
        c->seconds += std::chrono::duration<double>(Clock::now() - c->started).count();
    }
};

constexpr int kSamples = 1500;  // 30 s at one sample per step
constexpr float kStep = 0.02f;
constexpr std::uint32_t kSeed = 4242;
constexpr float kDriveSpeed = 8.3f;  // m/s round the circle
constexpr float kMovingSpeed = 3;    // m/s: slower than this the vehicle counts as standing
// Open ground, clear of every spawn point, finish point, hazard and the wall.
const tv::Vec3 kCircle(300, 0.6f, -500);

// Every earlier vehicle gets a recording of a slow loop around where it stands, clear of
// its neighbours, and starts it again.
void giveRecordings(tv::VehsMonitor& run) {
    for (int i = 0; i < static_cast<int>(run.allVehs.size()); ++i) {
        tv::TrackerShadow* ts = run.allVehs[i].get();
        if (!ts || i == run.count) continue;
        const tv::Vec3 c = ts->transform().position();
        ts->storedPos.clear();
        ts->storedRot.clear();
        ts->storedspeed.clear();
        for (int k = 0; k < kSamples; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / kSamples;
            ts->storedPos.push_back(c + tv::Vec3(2 * std::sin(a), 0.01f, 2 * std::cos(a)));
            ts->storedRot.push_back(tv::quatFromEuler(tv::Vec3(0, a * tv::kRad2Deg + 90, 0)));
            ts->storedspeed.push_back(25);
        }
        ts->Resetimer();
    }
}

void runFrames(benchmark::State& state, bool boxVehicles) {
    const int n = static_cast<int>(state.range(0));
    // The same vehicles every run, whatever ran before.
    tvtest::World w(kSeed);
    tv::MyExtensions::ThreadSafeRandom::Forget();
    tv::Log::setMinLevel(tv::LogLevel::Error);
    tv::TestLevelOptions o;
    o.spawnum = n;
    o.boxVehicles = boxVehicles;
    tv::TestLevel L = tv::buildTestLevel(*w.scene, o);
    tv::VehsMonitor& run = *L.run;

    // Fill the run: every trip finished at once, in the finish column above the others.
    L.startRun();
    auto stepUntil = [&](auto cond) {
        for (int i = 0; i < 50 && !cond(); ++i) w.scene->step(kStep);
        return cond();
    };
    if (!stepUntil([&] { return run.startCountDown; })) {
        state.SkipWithError("the run did not start");
        return;
    }
    for (int k = 0; k < n; ++k) {
        tv::GameObject* old = run.currentActveh.get();
        auto* rb = old->GetComponent<tv::Rigidbody>();
        rb->setPosition(L.finishLight->transform().position() +
                        tv::Vec3(0, 6 + 4.0f * static_cast<float>(k), 0));
        if (!stepUntil([&] { return run.currentActveh.get() != old && run.startCountDown; }) ||
            run.lose) {
            state.SkipWithError("a trip of the filling run did not finish");
            return;
        }
    }
    if (L.spawn->spawnCounter != n) {
        state.SkipWithError("not in the recycling phase");
        return;
    }
    giveRecordings(run);
    tv::VehsMonitor::coolDown(run.scene()) = false;

    // The driven vehicle leaves the replays for open ground and drives round there.
    tv::TrackerShadow* trip = run.currentshadow.get();
    tv::GameObject* veh = run.currentActveh.get();
    auto* rb = veh ? veh->GetComponent<tv::Rigidbody>() : nullptr;
    if (!trip || !rb) {
        state.SkipWithError("no active vehicle");
        return;
    }
    rb->setPosition(kCircle);
    rb->setRotation(tv::Quat(1, 0, 0, 0));
    rb->setVelocity(tv::Vec3(0));
    const char* brk = std::getenv("TARVOCK_BENCH_BREAK");
    const bool holdClock = !(brk && std::strcmp(brk, "timer") == 0);
    tv::Input& in = w.platform.input;
    auto drive = [&] {
        if (holdClock) run.timer = std::max(run.timer, 60.0f);
        const float speed = glm::dot(rb->velocity(), rb->transform().forward());
        if (boxVehicles) {
            // No drive of their own: it slides round the circle at the speed it is given.
            const tv::Vec3 v = rb->velocity();
            rb->setVelocity(rb->transform().forward() * kDriveSpeed + tv::Vec3(0, v.y, 0));
            rb->setAngularVelocity(tv::Vec3(0, kDriveSpeed / 15.0f, 0));
        } else {
            in.SetAxis("Vertical", std::clamp((kDriveSpeed - speed) * 0.4f, -0.3f, 1.0f));
            in.SetAxis("Horizontal", 0.35f);
        }
        return speed;
    };
    for (int i = 0; i < 200; ++i) {  // up to speed and on its circle
        drive();
        w.scene->step(kStep);
    }

    auto* physics = tv::PhysicsWorld::of(*w.scene);
    StepClock clock;
    StepStart start(&clock);
    StepEnd end(&clock);
    w.scene->removeSystem(physics);
    w.scene->addSystem(&start);
    w.scene->addSystem(physics);
    w.scene->addSystem(&end);

    int frames = 0, moving = 0;
    double speeds = 0;
    std::string broken;
    TVBENCH_COUNT_FROM_HERE();
    for (auto _ : state) {
        const float speed = drive();
        w.scene->step(kStep);
        ++frames;
        speeds += speed;
        if (speed > kMovingSpeed) ++moving;
        if (broken.empty() && (run.lose || run.currentshadow.get() != trip))
            broken = "the trip ended at frame " + std::to_string(frames);
        if (frames % 1000 == 0) {
            // Keep every replay moving: start them over well before they end.
            state.PauseTiming();
            for (auto& ts : run.allVehs)
                if (ts && ts.get() != run.currentshadow.get()) ts->Resetimer();
            state.ResumeTiming();
        }
    }
    TVBENCH_COUNT_NO_MORE();
    w.scene->removeSystem(&start);
    w.scene->removeSystem(&end);
    if (broken.empty() && moving < frames * 9 / 10) broken = "the driven vehicle stood still";
    if (!broken.empty()) {
        state.SkipWithError(broken.c_str());
        return;
    }
    state.counters["moving"] = static_cast<double>(moving) / std::max(frames, 1);
    state.counters["speed"] = speeds / std::max(frames, 1);
    const double perFrame = clock.seconds / static_cast<double>(frames);
    state.counters["physics_us"] = perFrame * 1e6;
    state.counters["vehicles"] = static_cast<double>(n);
}
// The game's own vehicles, with their drive, suspension, effects and sound components.
void BM_RunFrame(benchmark::State& state) {
    runFrames(state, false);
}
BENCHMARK(BM_RunFrame)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// Box vehicles that carry only what the runs need (recorder, events, paint): the cost of the
// run's own work per frame.
void BM_RunFrameBoxVehicles(benchmark::State& state) {
    runFrames(state, true);
}
BENCHMARK(BM_RunFrameBoxVehicles)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
