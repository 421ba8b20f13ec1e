// The picture's figure: one frame drawn at 1280 x 720 off-screen (EGL surfaceless) at the
// highest quality level (shadows, full particle budget, UI).
//
// BM_RenderFrame/N is a day of a run of the real game on the real city in its recycling
// phase: N vehicles built from the real templates, every earlier one replaying a slow loop
// around the spawn point it started from, the active one standing on a street corner under
// the third-person camera, the minimap and the driving UI drawn. BM_RenderNight/N is the
// same at night in the rain. Only the renderer is timed (its particle step, the frame and
// glFinish); the game's step between frames is left out and shown as step_ms.
// BM_RenderDemo/N is the renderer's small demo scene with N box cars.
//
// Draw calls must stay flat as N grows; the counters say so.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "../tests/test_support.h"
#include "app/autoplay.h"
#include "app/demo_scene.h"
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

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kFrame = 1.0f / 60.0f;
// A second of game time, the same frames every run, so two builds draw the same pictures.
constexpr int kFrames = 60;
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

void report(benchmark::State& state, const tv::RenderStats& st, double stepSeconds,
            double cpuSeconds, long frames) {
    state.counters["draw_calls"] = st.drawCalls;
    state.counters["triangles"] = double(st.triangles);
    state.counters["instances"] = st.instances;
    state.counters["shadow_tris"] = double(st.shadowTriangles);
    state.counters["main_tris"] = double(st.mainTriangles);
    state.counters["occluded"] = st.occluded;
    state.counters["particles"] = st.particles;
    if (frames <= 0) return;
    state.counters["step_ms"] = 1000.0 * stepSeconds / double(frames);
    state.counters["work_ms"] = 1000.0 * cpuSeconds / double(frames);
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of every thread of the process (the game's and the rasteriser's): the work a frame
// costs, which a loaded machine inflates far less than the wall clock.
double processCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Times the renderer's share of each frame; the scene's step runs off the clock.
void timeFrames(benchmark::State& state, tv::Scene& scene, tv::gl::GlRenderer& renderer,
                const tv::UiInput* ui, const std::function<void()>& beforeStep = {}) {
    Target target;
    // The first frames pay for shader compilation and buffer set-up.
    for (int i = 0; i < 90; ++i) {
        if (beforeStep) beforeStep();
        scene.step(kFrame);
        renderer.update(scene);
        renderer.drawFrame(scene, kW, kH, target.fbo, ui);
    }
    glFinish();
    double stepSeconds = 0, cpuSeconds = 0;
    long frames = 0;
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
    }
    report(state, renderer.stats(), stepSeconds, cpuSeconds, frames);
}

void BM_RenderDemo(benchmark::State& state) {
    std::string err;
    auto ctx = tv::gl::EglContext::create(&err);
    if (!ctx) {
        state.SkipWithError(("no EGL: " + err).c_str());
        return;
    }
    tv::Clock::fix(1000);
    tv::Log::setMinLevel(tv::LogLevel::Warning);
    tv::Platform platform;
    platform.screen.SetResolution(kW, kH, false);
    platform.quality.SetQualityLevel(platform.quality.count() - 1);
    {
        tv::gl::GlRenderer renderer(platform);
        tv::Scene scene(platform);
        tv::installPlatformSystems(scene);
        scene.emplaceSystem<tv::RenderSystem>(&renderer);
        auto* ui = scene.emplaceSystem<tv::UiInput>();
        tv::demo::DemoOptions opts;
        opts.variant = tv::demo::Variant::Run;
        opts.cars = int(state.range(0));
        tv::demo::build(scene, opts);
        timeFrames(state, scene, renderer, ui);
    }
    tv::Clock::unfix();
}
BENCHMARK(BM_RenderDemo)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finished vehicle replays a slow loop of 30 s around the spawn point its trip left from.
void giveLoop(tv::TrackerShadow& ts, const tv::Vec3& c) {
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
void park(tv::TrackerShadow& ts, int k) {
    ts.storedPos.assign(1, tv::Vec3(float(k) * 10.0f, -500.0f, 0.0f));
    ts.storedRot.assign(1, tv::Quat(1, 0, 0, 0));
    ts.storedspeed.assign(1, 0);
    ts.storedPosTrailer.clear();
    ts.storedRotTrailer.clear();
    ts.Resetimer();
}

void renderRun(benchmark::State& state, bool night, int level = -1) {
    const int n = int(state.range(0));
    std::string err;
    auto ctx = tv::gl::EglContext::create(&err);
    if (!ctx) {
        state.SkipWithError(("no EGL: " + err).c_str());
        return;
    }
    // Declared before the world, so the scene goes first.
    std::unique_ptr<tv::gl::GlRenderer> renderer;
    tvtest::World w(4242);
    tv::MyExtensions::ThreadSafeRandom::Forget();
    tv::Log::setMinLevel(tv::LogLevel::Error);
    w.platform.screen.SetResolution(kW, kH, false);
    w.platform.quality.SetQualityLevel(level >= 0 ? level : w.platform.quality.count() - 1);
    renderer = std::make_unique<tv::gl::GlRenderer>(w.platform);
    w.scene->emplaceSystem<tv::RenderSystem>(renderer.get());
    auto* ui = w.scene->emplaceSystem<tv::UiInput>();
    tv::GameLevel L = tv::buildGameLevel(*w.scene);
    tv::Autoplay ap = tv::installAutoplay(*w.scene, L, n, -1);
    tv::VehsMonitor& run = *L.run;
    auto stepUntil = [&](auto cond, int limit) {
        for (int i = 0; i < limit && !cond(); ++i) w.scene->step(0.02f);
        return cond();
    };
    if (!stepUntil([&] { return run.startCountDown; }, 1000)) {
        state.SkipWithError("the run did not start");
        return;
    }
    ap.pilot->setEnabled(false);
    // Fill the run: each trip ends at once in the finish.
    std::vector<std::pair<tv::Ref<tv::TrackerShadow>, tv::Vec3>> finished;
    for (int k = 0; k < n; ++k) {
        tv::GameObject* veh = run.currentActveh.get();
        tv::Ref<tv::TrackerShadow> ts = run.currentshadow;
        if (!veh || !ts) break;
        const tv::Vec3 spawnedAt = veh->transform().position();
        if (!tvbench::finishTripAtOnce(*w.scene, L)) {
            state.SkipWithError("a trip of the filling run did not finish");
            return;
        }
        // Gone when the recycling phase's first vehicle took its spawn point.
        if (!ts) continue;
        park(*ts, k);
        finished.emplace_back(ts, spawnedAt);
    }
    if (L.spawn->spawnCounter != n) {
        state.SkipWithError("not in the recycling phase");
        return;
    }
    tv::VehsMonitor::coolDown(*w.scene) = false;
    // Every figure looks from the same place, down a busy street: the active vehicle stands
    // on a menu point, kinematic, so the replays passing it do not end its trip.
    const tv::Transform& view = L.city.menuPoints[kView]->transform();
    for (auto& [ts, at] : finished)
        if (ts && ts.get() != run.currentshadow.get()) giveLoop(*ts, at);
    if (tv::GameObject* veh = run.currentActveh.get()) {
        auto* rb = veh->GetComponent<tv::Rigidbody>();
        rb->setIsKinematic(true);
        rb->setPosition(view.position() + tv::Vec3(0, 0.3f, 0));
        rb->setRotation(view.rotation());
    }
    // Day, or a night with rain, whatever the trip count made it.
    tv::WorldMonitor& wm = *L.shell.worldMonitor;
    if (wm.night != night) {
        run.cycle = wm.rdm;
        w.scene->step(kFrame);
    }
    if (tv::GameObject* rain = wm.rain.get()) rain->SetActive(night);
    // The game's settings may have picked their own level while the run was built.
    w.platform.quality.SetQualityLevel(level >= 0 ? level : w.platform.quality.count() - 1);
    // The active vehicle's clock never runs out.
    timeFrames(state, *w.scene, *renderer, ui, [&] { run.timer = std::max(run.timer, 60.0f); });
    if (run.lose || wm.night != night) state.SkipWithError("the run changed while drawing");
    state.counters["vehicles"] = n;
}

void BM_RenderFrame(benchmark::State& state) {
    renderRun(state, false);
}
BENCHMARK(BM_RenderFrame)
    ->Arg(25)
    ->Arg(100)
    ->Arg(300)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same day at the level the game picks for a software rasteriser.
void BM_RenderFrameSoftware(benchmark::State& state) {
    const int level = tv::QualitySettings::suggestedLevel("llvmpipe", tv::Platform{}.quality.count());
    renderRun(state, false, level);
    state.counters["level"] = level;
}
BENCHMARK(BM_RenderFrameSoftware)
    ->Arg(300)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderNight(benchmark::State& state) {
    renderRun(state, true);
}
BENCHMARK(BM_RenderNight)
    ->Arg(300)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
