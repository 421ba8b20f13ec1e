// The picture's figure: one frame drawn at 1280 x 720 off-screen (EGL surfaceless).
//
// BM_RenderFrame/N is a day of a run of the real game on the real city in its recycling
// phase at the highest quality level (shadows, full particle budget, UI): N vehicles built
// from the real templates, every earlier one replaying a slow loop around the spawn point it
// started from, the active one standing on a street corner under the third-person camera, the
// minimap and the driving UI drawn. BM_RenderFrameSoftware/N is the same day at the level the
// game picks for a software rasteriser, BM_RenderNight/N the highest level at night in the
// rain. Only the renderer is timed (its particle step, the frame and glFinish); the game's
// step between frames is left out and shown as step_ms. BM_RenderDemo/N is the renderer's
// small demo scene with N box cars. BM_RenderAnchor (bench_render_anchor.cpp) is the bare
// twin of BM_RenderFrame.
//
// Draw calls must stay flat as N grows; the counters say so.
#include <benchmark/benchmark.h>

#include "app/demo_scene.h"
#include "render_run.h"

namespace {

using namespace tvbench;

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

void renderRun(benchmark::State& state, bool night, int level = -1) {
    RenderRun r;
    if (!r.build(state, int(state.range(0)), night, level)) return;
    timeFrames(state, r.scene(), *r.renderer, r.ui, [&] { r.keepTripAlive(); });
    if (!r.held(state)) return;
    state.counters["vehicles"] = double(state.range(0));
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
    renderRun(state, false,
              tv::QualitySettings::suggestedLevel("llvmpipe", tv::Platform{}.quality.count()));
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
