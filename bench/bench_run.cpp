// One frame (one physics step of 0.02 s) of a run in its recycling phase: N vehicles, every
// earlier one replaying a recording of about 30 s, one driven. The physics step's own share
// is timed inside the same frames (physics_us), so the game's work is read against it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "../tests/test_support.h"
#include "content/test_level.h"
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
    tvtest::World w;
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
    tv::VehsMonitor::coolDown = false;

    auto* physics = tv::PhysicsWorld::of(*w.scene);
    StepClock clock;
    StepStart start(&clock);
    StepEnd end(&clock);
    w.scene->removeSystem(physics);
    w.scene->addSystem(&start);
    w.scene->addSystem(physics);
    w.scene->addSystem(&end);

    int frames = 0;
    for (auto _ : state) {
        w.scene->step(kStep);
        if (++frames % 1000 == 0) {
            // Keep every replay moving: start them over well before they end.
            state.PauseTiming();
            for (auto& ts : run.allVehs)
                if (ts && ts.get() != run.currentshadow.get()) ts->Resetimer();
            state.ResumeTiming();
        }
    }
    if (run.lose) state.SkipWithError("the driven vehicle was lost during the frames");
    const double perFrame = clock.seconds / static_cast<double>(frames);
    state.counters["physics_us"] = perFrame * 1e6;
    state.counters["vehicles"] = static_cast<double>(n);
    w.scene->removeSystem(&start);
    w.scene->removeSystem(&end);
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
