#pragma once
// What the render benchmarks share: the window's stand-in, the frame timer, and a day of a run
// of the real game on the real city in its recycling phase, drawn at 1280 x 720 off-screen
// (EGL surfaceless).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../tests/test_support.h"
#include "app/autoplay.h"
#include "bench_support.h"
#include "content/level.h"
#include "gameplay/Autopilot.h"
#include "gameplay/MyExtensions.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/render_backend.h"
#include "platform/scene.h"
#include "platform/ui_input.h"
#include "shell/WorldMonitor.h"
#include "vehicles/TrackerShadow.h"

namespace tvbench {

constexpr int kW = 1280, kH = 720;
constexpr float kFrame = 1.0f / 60.0f;
// A second of game time, the same frames every run, so two builds draw the same pictures.
constexpr int kFrames = 60;
// Frames before the timed ones: shader compilation, buffers, the sun's cached map.
constexpr int kWarmFrames = 90;
constexpr std::size_t kView = 6;  // the menu point the run's figures look from

// The window's stand-in: a colour target of kW x kH.
struct Target {
    GLuint fbo = 0, color = 0;
    Target() {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    ~Target() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
};

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of every thread of the process (the game's and the rasteriser's): the work a frame
// costs, which a loaded machine inflates far less than the wall clock.
inline double processCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline void report(benchmark::State& state, const tv::RenderStats& st, double stepSeconds,
                   double cpuSeconds, long frames) {
    state.counters["draw_calls"] = st.drawCalls;
    state.counters["triangles"] = double(st.triangles);
    state.counters["instances"] = st.instances;
    state.counters["shadow_tris"] = double(st.shadowTriangles);
    state.counters["cached_shadow_tris"] = double(st.cachedShadowTriangles);
    state.counters["main_tris"] = double(st.mainTriangles);
    state.counters["occluded"] = st.occluded;
    state.counters["particles"] = st.particles;
    if (frames <= 0) return;
    state.counters["step_ms"] = 1000.0 * stepSeconds / double(frames);
    state.counters["work_ms"] = 1000.0 * cpuSeconds / double(frames);
}

// Times the renderer's share of each frame; the scene's step runs off the clock. The sun's
// cached map redrawn during the timed frames is counted (`shadow_redraws`).
inline void timeFrames(benchmark::State& state, tv::Scene& scene, tv::gl::GlRenderer& renderer,
                       const tv::UiInput* ui, const std::function<void()>& beforeStep = {}) {
    Target target;
    for (int i = 0; i < kWarmFrames; ++i) {
        if (beforeStep) beforeStep();
        scene.step(kFrame);
        renderer.update(scene);
        renderer.drawFrame(scene, kW, kH, target.fbo, ui);
    }
    glFinish();
    double stepSeconds = 0, cpuSeconds = 0;
    long frames = 0;
    int redraws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (beforeStep) beforeStep();
        const double t0 = now();
        scene.step(kFrame);
        stepSeconds += now() - t0;
        ++frames;
        state.ResumeTiming();
        const double c0 = processCpu();
        renderer.update(scene);
        renderer.drawFrame(scene, kW, kH, target.fbo, ui);
        glFinish();
        cpuSeconds += processCpu() - c0;
        redraws += renderer.stats().shadowCacheRedraws;
    }
    report(state, renderer.stats(), stepSeconds, cpuSeconds, frames);
    state.counters["shadow_redraws"] = redraws;
}

// A finished vehicle replays a slow loop of 30 s around the spawn point its trip left from.
inline void giveLoop(tv::TrackerShadow& ts, const tv::Vec3& c) {
    constexpr int kSamples = 1500;
    ts.storedPos.clear();
    ts.storedRot.clear();
    ts.storedspeed.clear();
    ts.storedPosTrailer.clear();
    ts.storedRotTrailer.clear();
    for (int k = 0; k < kSamples; ++k) {
        const float a = 6.2831853f * float(k) / kSamples;
        ts.storedPos.push_back(c + tv::Vec3(2 * std::sin(a), 0.01f, 2 * std::cos(a)));
        ts.storedRot.push_back(tv::quatFromEuler(tv::Vec3(0, a * tv::kRad2Deg + 90, 0)));
        ts.storedspeed.push_back(25);
    }
    ts.Resetimer();
}

// While the run fills, a finished vehicle waits far below the city, out of the later trips'
// way (a replay standing on a spawn point or in a finish would end them).
inline void park(tv::TrackerShadow& ts, int k) {
    ts.storedPos.assign(1, tv::Vec3(float(k) * 10.0f, -500.0f, 0.0f));
    ts.storedRot.assign(1, tv::Quat(1, 0, 0, 0));
    ts.storedspeed.assign(1, 0);
    ts.storedPosTrailer.clear();
    ts.storedRotTrailer.clear();
    ts.Resetimer();
}

// A day (or a rainy night) of a run with n vehicles: every earlier one replays a slow loop
// around the spawn point it started from, the active one stands on a street corner under the
// third-person camera, the minimap and the driving UI drawn.
class RenderRun {
  public:
    // Declared in this order so the scene goes first, then the renderer, then the context.
    std::unique_ptr<tv::gl::EglContext> ctx;
    std::unique_ptr<tv::gl::GlRenderer> renderer;
    std::optional<tvtest::World> world;
    std::optional<tv::GameLevel> level;
    tv::UiInput* ui = nullptr;
    int qualityLevel = 0;
    bool night = false;

    tv::Scene& scene() { return *world->scene; }
    tv::VehsMonitor& run() { return *level->run; }

    // Builds it; false (the benchmark skipped with the reason) when a premise broke.
    bool build(benchmark::State& state, int n, bool atNight, int quality = -1) {
        night = atNight;
        std::string err;
        ctx = tv::gl::EglContext::create(&err);
        if (!ctx) return skip(state, "no EGL: " + err);
        world.emplace(4242);
        tv::MyExtensions::ThreadSafeRandom::Forget();
        tv::Log::setMinLevel(tv::LogLevel::Error);
        tvtest::World& w = *world;
        qualityLevel = quality >= 0 ? quality : w.platform.quality.count() - 1;
        w.platform.screen.SetResolution(kW, kH, false);
        w.platform.quality.SetQualityLevel(qualityLevel);
        renderer = std::make_unique<tv::gl::GlRenderer>(w.platform);
        w.scene->emplaceSystem<tv::RenderSystem>(renderer.get());
        ui = w.scene->emplaceSystem<tv::UiInput>();
        level.emplace(tv::buildGameLevel(*w.scene));
        tv::GameLevel& L = *level;
        tv::Autoplay ap = tv::installAutoplay(*w.scene, L, n, -1);
        tv::VehsMonitor& r = *L.run;
        if (!stepUntil(
                *w.scene, [&] { return r.startCountDown; }, 1000))
            return skip(state, "the run did not start");
        ap.pilot->setEnabled(false);
        // Fill the run: each trip ends at once in the finish.
        std::vector<std::pair<tv::Ref<tv::TrackerShadow>, tv::Vec3>> finished;
        for (int k = 0; k < n; ++k) {
            tv::GameObject* veh = r.currentActveh.get();
            tv::Ref<tv::TrackerShadow> ts = r.currentshadow;
            if (!veh || !ts) break;
            const tv::Vec3 spawnedAt = veh->transform().position();
            if (!finishTripAtOnce(*w.scene, L))
                return skip(state, "a trip of the filling run did not finish");
            // Gone when the recycling phase's first vehicle took its spawn point.
            if (!ts) continue;
            park(*ts, k);
            finished.emplace_back(ts, spawnedAt);
        }
        if (L.spawn->spawnCounter != n) return skip(state, "not in the recycling phase");
        tv::VehsMonitor::coolDown(*w.scene) = false;
        // Every figure looks from the same place, down a busy street: the active vehicle
        // stands on a menu point, kinematic, so the replays passing it do not end its trip.
        const tv::Transform& view = L.city.menuPoints[kView]->transform();
        for (auto& [ts, at] : finished)
            if (ts && ts.get() != r.currentshadow.get()) giveLoop(*ts, at);
        if (tv::GameObject* veh = r.currentActveh.get()) {
            auto* rb = veh->GetComponent<tv::Rigidbody>();
            rb->setIsKinematic(true);
            rb->setPosition(view.position() + tv::Vec3(0, 0.3f, 0));
            rb->setRotation(view.rotation());
        }
        // Day, or a night with rain, whatever the trip count made it.
        tv::WorldMonitor& wm = *L.shell.worldMonitor;
        if (wm.night != night) {
            r.cycle = wm.rdm;
            w.scene->step(kFrame);
        }
        if (tv::GameObject* rain = wm.rain.get()) rain->SetActive(night);
        // The game's settings may have picked their own level while the run was built.
        w.platform.quality.SetQualityLevel(qualityLevel);
        w.platform.screen.SetResolution(kW, kH, false);
        return true;
    }

    // Called before every step: the active vehicle's clock never runs out.
    void keepTripAlive() { run().timer = std::max(run().timer, 60.0f); }

    // After the timed frames: false (skipped) when the run is no longer what was measured.
    bool held(benchmark::State& state) {
        tvtest::World& w = *world;
        if (run().lose || level->shell.worldMonitor->night != night)
            return skip(state, "the run changed while drawing");
        if (w.platform.quality.level != qualityLevel)
            return skip(state, "the quality level changed while drawing");
        if (w.platform.screen.width != kW || w.platform.screen.height != kH)
            return skip(state, "the screen size changed while drawing");
        state.counters["level"] = qualityLevel;
        return true;
    }

  private:
    static bool skip(benchmark::State& state, const std::string& why) {
        state.SkipWithError(why.c_str());
        return false;
    }
};

}  // namespace tvbench
