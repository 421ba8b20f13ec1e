// One frame of the demo city with N car-like groups of boxes, 1280 x 720, off-screen (EGL
// surfaceless), at the highest quality level: shadows, full particle budget, UI. Draw calls
// must stay flat as N grows; the counters say so.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "app/demo_scene.h"
#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/render_backend.h"
#include "platform/scene.h"
#include "platform/ui_input.h"

namespace {

void BM_RenderFrame(benchmark::State& state) {
    std::string err;
    auto ctx = tv::gl::EglContext::create(&err);
    if (!ctx) {
        state.SkipWithError(("no EGL: " + err).c_str());
        return;
    }
    tv::Clock::fix(1000);
    tv::Log::setMinLevel(tv::LogLevel::Warning);
    tv::Platform platform;
    platform.screen.SetResolution(1280, 720, false);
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
        // The window's stand-in: a 1280 x 720 colour target.
        GLuint fbo = 0, color = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        // The first frames pay for shader compilation and buffer set-up.
        for (int i = 0; i < 30; ++i) {
            scene.step(1.0f / 60.0f);
            renderer.update(scene);
            renderer.drawFrame(scene, 1280, 720, fbo, ui);
        }
        glFinish();
        for (auto _ : state) {
            scene.step(1.0f / 60.0f);
            renderer.update(scene);
            renderer.drawFrame(scene, 1280, 720, fbo, ui);
            glFinish();
        }
        state.counters["draw_calls"] = renderer.stats().drawCalls;
        state.counters["triangles"] = double(renderer.stats().triangles);
        state.counters["instances"] = renderer.stats().instances;
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
    }
    tv::Clock::unfix();
}
BENCHMARK(BM_RenderFrame)
    ->Arg(25)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
