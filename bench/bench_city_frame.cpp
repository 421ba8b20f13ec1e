// The simulation figure: one frame (one physics step of 0.02 s) of the real game on the real
// city in a run's recycling phase. Every earlier vehicle replays a trip the autopilot drove
// from its spawn point; the active one is driven by the autopilot. realtime_factor is the
// 0.02 s of game time a frame stands for over what it costs.
//
// The recordings are made once per process: the autopilot drives a trip from each of the
// 300 spawn points alone in the city (every earlier vehicle is taken off the streets, so the
// recording costs one vehicle's physics), and each run of the benchmark gives every vehicle
// the recording made where it spawned.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "../tests/test_support.h"
#include "app/autoplay.h"
#include "bench_support.h"
#include "content/level.h"
#include "gameplay/Autopilot.h"
#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/physics.h"
#include "shell/GameMonitor.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace {

constexpr float kStep = 0.02f;
constexpr std::uint32_t kSeed = 4242;
constexpr std::size_t kMaxSamples = 1500;  // 30 s; a longer trip is cut there

struct Recording {
    std::vector<tv::Vec3> pos;
    std::vector<tv::Quat> rot;
    std::vector<std::int32_t> speed;
    std::vector<tv::TrailerOffset> trailerPos;
    std::vector<tv::PackedRotation> trailerRot;
};

// The spawn point a vehicle started from: the nearest one to where it stood.
int spawnIndex(const tv::City& city, const tv::Vec3& p) {
    int best = -1;
    float bestD = 4.0f;  // (m) a vehicle settles on its wheels close below its point
    for (std::size_t i = 0; i < city.spawnPoints.size(); ++i) {
        const tv::Vec3 d = city.spawnPoints[i]->transform().position() - p;
        const float flat = std::sqrt(d.x * d.x + d.z * d.z);
        if (flat < bestD) {
            bestD = flat;
            best = static_cast<int>(i);
        }
    }
    return best;
}

Recording take(const tv::TrackerShadow& ts) {
    Recording r;
    const std::size_t n = std::min(ts.storedPos.size(), kMaxSamples);
    r.pos.assign(ts.storedPos.begin(), ts.storedPos.begin() + static_cast<std::ptrdiff_t>(n));
    r.rot.assign(ts.storedRot.begin(), ts.storedRot.begin() + static_cast<std::ptrdiff_t>(n));
    r.speed.assign(ts.storedspeed.begin(), ts.storedspeed.begin() + static_cast<std::ptrdiff_t>(n));
    const std::size_t tn = std::min(ts.storedPosTrailer.size(), n);
    r.trailerPos.assign(ts.storedPosTrailer.begin(),
                        ts.storedPosTrailer.begin() + static_cast<std::ptrdiff_t>(tn));
    r.trailerRot.assign(ts.storedRotTrailer.begin(),
                        ts.storedRotTrailer.begin() + static_cast<std::ptrdiff_t>(tn));
    return r;
}

struct Library {
    std::map<int, Recording> bySpawn;  // by spawn point index
    double seconds = 0;                // what making them cost
    // The recorder's own memory per sample, as its lists grew while driving: all vehicles,
    // and those towing a trailer.
    double bytesPerSample = 0, trailerBytesPerSample = 0;
};

std::size_t bytesHeld(const tv::TrackerShadow& ts) {
    return ts.recordingBytes();
}

// The autopilot drives a 300-vehicle run's filling phase with each finished vehicle taken off
// the streets, so every trip is driven alone.
Library record() {
    Library lib;
    const double t0 = tv::Clock::realSeconds();
    tvtest::World w(kSeed);
    tv::MyExtensions::ThreadSafeRandom::Forget();
    tv::Log::setMinLevel(tv::LogLevel::Error);
    tv::GameLevel L = tv::buildGameLevel(*w.scene);
    tv::installAutoplay(*w.scene, L, 300, -1);
    tv::VehsMonitor& run = *L.run;
    std::size_t samples = 0, bytes = 0, trailerSamples = 0, trailerBytes = 0;
    const std::size_t want = L.city.spawnPoints.size();
    tv::Ref<tv::TrackerShadow> current;
    for (long frame = 0; frame < 2'000'000 && lib.bySpawn.size() < want; ++frame) {
        w.scene->step(kStep);
        tv::TrackerShadow* ts = run.currentshadow.get();
        if (ts && ts->storedPos.size() >= kMaxSamples && run.startCountDown && !run.lose) {
            // Long enough: the trip ends here.
            L.city.finishLight->transform().setPosition(ts->transform().position());
        }
        if (ts == current.get()) continue;
        // A new trip: keep what the last vehicles drove and take them off the streets.
        for (const tv::Ref<tv::TrackerShadow>& r : run.allVehs) {
            tv::TrackerShadow* done = r.get();
            if (!done || done == ts || !done->gameObject().activeSelf()) continue;
            if (!done->storedPos.empty())
                if (int i = spawnIndex(L.city, done->storedPos.front()); i >= 0)
                    lib.bySpawn.emplace(i, take(*done));
            (done->trailer ? trailerSamples : samples) += done->storedPos.size();
            (done->trailer ? trailerBytes : bytes) += bytesHeld(*done);
            done->gameObject().SetActive(false);
        }
        current = ts;
    }
    lib.seconds = tv::Clock::realSeconds() - t0;
    if (samples) lib.bytesPerSample = static_cast<double>(bytes) / static_cast<double>(samples);
    if (trailerSamples)
        lib.trailerBytesPerSample =
            static_cast<double>(trailerBytes) / static_cast<double>(trailerSamples);
    return lib;
}

const Library& library() {
    static const Library lib = record();
    return lib;
}

void BM_CityFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Library& lib = library();
    if (lib.bySpawn.empty()) {
        state.SkipWithError("no recordings were made");
        return;
    }
    tvtest::World w(kSeed + 1);
    tv::MyExtensions::ThreadSafeRandom::Forget();
    tv::Log::setMinLevel(tv::LogLevel::Error);
    tv::GameLevel L = tv::buildGameLevel(*w.scene);
    tv::Autoplay ap = tv::installAutoplay(*w.scene, L, n, -1);
    tv::VehsMonitor& run = *L.run;
    tv::spawner& sp = *L.spawn;
    auto stepUntil = [&](auto cond, int limit) {
        for (int i = 0; i < limit && !cond(); ++i) w.scene->step(kStep);
        return cond();
    };
    if (!stepUntil([&] { return run.startCountDown; }, 1000)) {
        state.SkipWithError("the run did not start");
        return;
    }
    ap.pilot->setEnabled(false);

    // Fill the run: each trip ends at once in the finish, and its vehicle gets the recording
    // the autopilot made from the same spawn point.
    int unrecorded = 0;
    for (int k = 0; k < n; ++k) {
        tv::GameObject* veh = run.currentActveh.get();
        tv::TrackerShadow* ts = run.currentshadow.get();
        if (!veh || !ts) break;
        auto it = lib.bySpawn.find(spawnIndex(L.city, veh->transform().position()));
        if (it == lib.bySpawn.end()) {
            it = lib.bySpawn.begin();
            ++unrecorded;
        }
        if (!tvbench::finishTripAtOnce(*w.scene, L)) {
            state.SkipWithError("a trip of the filling run did not finish");
            return;
        }
        const Recording& r = it->second;
        ts->storedPos = r.pos;
        ts->storedRot = r.rot;
        ts->storedspeed = r.speed;
        ts->storedPosTrailer = r.trailerPos;
        ts->storedRotTrailer = r.trailerRot;
    }
    if (sp.spawnCounter != n) {
        state.SkipWithError("not in the recycling phase");
        return;
    }
    // From here the autopilot drives, and every earlier vehicle replays from its start.
    ap.pilot->setEnabled(true);
    tv::VehsMonitor::coolDown(run.scene()) = false;
    for (auto& ts : run.allVehs)
        if (ts && ts.get() != run.currentshadow.get()) ts->Resetimer();

    long frames = 0, replays = 0, trips = 0;
    tv::TrackerShadow* trip = run.currentshadow.get();
    TVBENCH_COUNT_FROM_HERE();
    for (auto _ : state) {
        w.scene->step(kStep);
        ++frames;
        if (run.currentshadow.get() != trip) {
            trip = run.currentshadow.get();
            ++trips;
        }
        if (tv::GameMonitor* gm = L.shell.gameMonitor; gm->loseMenu->activeSelf()) {
            // A lost trip: go on from the last spawn, off the clock.
            state.PauseTiming();
            run.repeatLastVehicle();
            ++replays;
            stepUntil([&] { return run.startCountDown && !run.lose; }, 300);
            state.ResumeTiming();
        }
    }
    TVBENCH_COUNT_NO_MORE();
    state.counters["realtime_factor"] =
        benchmark::Counter(kStep * static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["vehicles"] = static_cast<double>(n);
    state.counters["bytes_per_sample"] = lib.bytesPerSample;
    state.counters["bytes_per_trailer_sample"] = lib.trailerBytesPerSample;
    state.counters["trips"] = static_cast<double>(trips);
    state.counters["replays"] = static_cast<double>(replays);
    state.counters["unrecorded"] = static_cast<double>(unrecorded);
    state.counters["recording_s"] = lib.seconds;
}
BENCHMARK(BM_CityFrame)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
