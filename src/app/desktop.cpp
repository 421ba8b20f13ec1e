/*
 * Runs a named scene either in a window until something ends it, or off-screen for one picture.
 * Both paths open the platform, pick a builder from a shared registry, install the systems, let
 * the builder fill the Scene, then repeat input, step and renderer update; the window path also
 * draws in its loop. Lookups add the demo scenes on first use unless one of their names is already
 * taken. The scene is shut down before preferences are saved and destroyed before the renderer it
 * was given. Exit codes are 0 for success, 1 for a window, graphics or file failure and 2 for an
 * unknown scene.
 */
#include "app/desktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "app/demo_scene.h"
#include "platform/backends/openal/openal_backend.h"
#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/backends/sdl_gl/window.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/render.h"
#include "platform/render_backend.h"
#include "platform/scene.h"
#include "platform/ui_input.h"
#include "services/ScreenshotTaker.h"

namespace tv {

namespace {
// The map is built on the first call, so registerScene also works from another file's static
// initialiser. std::less<> lets findScene look up a string_view without making a string.
std::map<std::string, SceneBuilder, std::less<>>& registry() {
    static std::map<std::string, SceneBuilder, std::less<>> r;
    return r;
}

void ensureDemoScenes() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a lookup made from inside the registration returns at once
    // instead of recursing.
    done = true;
    // One name already present keeps out all four: with a "night" registered beforehand, "menu",
    // "run" and "topdown" are not added from the demo either.
    for (const char* n : {"menu", "run", "night", "topdown"})
        if (registry().count(n)) return;  // someone replaced them already
    demo::registerDemoScenes();
}

void openPlatform(Platform& platform, const Options& opts) {
    // Tests for presence, not value: a seed of 0 still fixes the clock.
    if (opts.seed) Clock::fix(*opts.seed);
    if (opts.dev) Log::setDevBuild(true);
    // Copied from Log after the option is applied, so both agree. The option can switch the dev
    // build on but not off.
    platform.devBuild = Log::devBuild();
    platform.openUserDirsFor(opts.dataDir);
}

// `name` is an output, filled even when the lookup fails. A null return has already been reported
// on stderr, and callers exit with 2.
const SceneBuilder* pickScene(const Options& opts, std::string& name) {
    ensureDemoScenes();
    name = opts.scene.empty() ? defaultSceneName() : opts.scene;
    const SceneBuilder* b = findScene(name);
    if (!b) {
        std::string all;
        for (auto& n : sceneNames()) all += (all.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "tarvock: unknown scene '%s' (scenes: %s)\n", name.c_str(),
                     all.c_str());
    }
    return b;
}

// Runs after the scene's shutdown, so preferences changed by it are saved too, but before the
// scene is destroyed, because its clock is read here.
void finish(Platform& platform, const Scene& scene, long frames) {
    platform.prefs.Save();
    std::printf("frames %ld, game time %.3f s\n", frames, scene.time().time);
    Log::setFile({});
}
}  // namespace

// Unlike the lookups this does not bring in the demo scenes, so content that registers first can
// keep them out.
void registerScene(std::string name, SceneBuilder builder) {
    registry()[std::move(name)] = std::move(builder);
}

// The pointer stays valid while more scenes register, since map nodes do not move; registering the
// same name again changes the builder it points to.
const SceneBuilder* findScene(std::string_view name) {
    ensureDemoScenes();
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : &it->second;
}

std::vector<std::string> sceneNames() {
    ensureDemoScenes();
    std::vector<std::string> out;
    for (auto& [n, b] : registry()) out.push_back(n);
    return out;
}

std::string defaultSceneName() {
    ensureDemoScenes();
    return registry().count("game") ? "game" : "run";
}

int runDesktop(const Options& opts, const FrameHook& beforeFrame) {
    // Declared first so that it outlives the window, renderer, sound and scene below.
    Platform platform;
    platform.headless = false;
    openPlatform(platform, opts);
    std::string sceneName;
    const SceneBuilder* builder = pickScene(opts, sceneName);
    if (!builder) return 2;

    std::string err;
    gl::Window::Config cfg;
    // Each side falls back by itself: a width of 1600 with a height of 0 opens 1600 x 720.
    cfg.width = opts.width > 0 ? opts.width : 1280;
    cfg.height = opts.height > 0 ? opts.height : 720;
    cfg.fullscreen = opts.fullscreen;
    // The mappings shipped with the game, then the player's own beside the settings.
    cfg.padMappings = {platform.resources.root() / "gamecontrollerdb.txt",
                       platform.configDir / "gamecontrollerdb.txt"};
    cfg.virtualPad = opts.virtualPad;
    auto window = gl::Window::open(cfg, &err);
    if (!window) {
        Log::error("no window: " + err + " (use --headless to run without one)");
        std::fprintf(stderr, "tarvock: no window: %s (use --headless to run without one)\n",
                     err.c_str());
        return 1;
    }
    // Asking for the renderer's name needs the GL context the window has just made. It is stored
    // before GlRenderer is built on the same platform.
    platform.quality.setRenderer(gl::contextRenderer());
    Log::info("OpenGL " + gl::contextVersion() + " on " + platform.quality.rendererName);
    auto renderer = std::make_unique<gl::GlRenderer>(platform);

    // Failure is not fatal: `sound` stays null and the game runs silently.
    auto sound = al::OpenAlBackend::open(al::OpenAlBackend::Mode::DeviceOrLoopback, &err);
    if (!sound)
        Log::warning("no sound: " + err);
    else if (sound->loopback())
        Log::info("no sound card: sound is mixed into the loopback device");

    {
        // This block bounds the scene's life. Its systems are handed raw pointers to the renderer
        // and the sound, so it has to be gone before they are.
        auto scene = std::make_unique<Scene>(platform);
        installPlatformSystems(*scene);
        if (auto* audio = scene->system<AudioSystem>()) audio->setBackend(sound.get());
        scene->emplaceSystem<RenderSystem>(renderer.get());
        auto* ui = scene->emplaceSystem<UiInput>();
        (*builder)(*scene);
        // Has to follow the builder, which is what brings the camera; a scene without a main
        // camera runs without capture.
        if (opts.capture)
            if (Camera* cam = Camera::main(*scene)) cam->gameObject().AddComponent<screenShot>();
        // A fallback: a listener chosen by the scene itself is kept.
        if (auto* audio = scene->system<AudioSystem>(); audio && !audio->listener)
            if (Camera* cam = Camera::main(*scene)) audio->listener = &cam->gameObject();

        long frames = 0;
        auto last = std::chrono::steady_clock::now();
        bool open = true;
        // Negative opts.frames means no limit and 0 skips the loop. The conditions are tested
        // between frames, so a frame in which the window closes or the hook returns false is still
        // stepped, drawn and counted.
        while (open && !platform.quitRequested && !quitRequested() &&
               (opts.frames < 0 || frames < opts.frames)) {
            platform.input.beginFrame();
            // Read again each frame to follow a resize. A resize handled by pollEvents below takes
            // effect in the next frame.
            const int w = window->drawableWidth(), h = window->drawableHeight();
            open = window->pollEvents(platform, *scene, ui, renderer->mapping(w, h));
            if (open && beforeFrame) {
                // Captures locals by reference, so the hook must not keep it after returning. It
                // draws the scene as the previous step left it, because this frame's step comes
                // later.
                const PictureFn picture = [&](const std::string& file, std::string& why) {
                    RgbImage img;
                    std::vector<std::uint8_t> png;
                    if (!renderer->drawToImage(*scene, w, h, img, ui) ||
                        (png = encodePng(img)).empty()) {
                        why = "the picture could not be made";
                        return false;
                    }
                    return files::writeAtomic(file, png, &why);
                };
                open = beforeFrame(*scene, picture);
            }
            auto now = std::chrono::steady_clock::now();
            float dt = std::chrono::duration<float>(now - last).count();
            // `last` moves on by the full interval, so a 3 s stall steps 0.1 s and the rest is
            // dropped. The lower bound keeps a zero interval out of step.
            last = now;
            // A stall (window dragged, debugger) is one long frame, not a burst of steps.
            dt = std::clamp(dt, 1e-4f, 0.1f);
            scene->step(dt);
            renderer->update(*scene);
            renderer->drawFrame(*scene, w, h, 0, ui);
            window->swap();
            ++frames;
        }
        // Window closed, --frames done, a script's quit or a signal: the scene goes down in
        // order before anything is freed.
        scene->shutdown();
        finish(platform, *scene, frames);
        // Detached after shutdown, which may still use the backend, and before `sound` is freed on
        // return.
        if (auto* audio = scene->system<AudioSystem>()) audio->setBackend(nullptr);
        scene.reset();
    }
    // Freed while the window and its GL context still exist.
    renderer.reset();
    return 0;
}

int runScreenshot(const Options& opts) {
    Platform platform;
    platform.headless = true;
    openPlatform(platform, opts);
    std::string sceneName;
    const SceneBuilder* builder = pickScene(opts, sceneName);
    if (!builder) return 2;
    const int w = opts.width > 0 ? opts.width : 1280, h = opts.height > 0 ? opts.height : 720;
    // No window supplies a size here, so it is set before the builder can read it.
    platform.screen.SetResolution(w, h, false);

    std::string err;
    auto ctx = gl::EglContext::create(&err);
    if (!ctx) {
        std::fprintf(stderr, "tarvock: no off-screen OpenGL: %s\n", err.c_str());
        return 1;
    }
    platform.quality.SetQualityLevel(platform.quality.count() - 1);  // pictures at the best
    auto renderer = std::make_unique<gl::GlRenderer>(platform);
    if (!renderer->ok()) {
        std::fprintf(stderr, "tarvock: the renderer did not start (see the log)\n");
        return 1;
    }
    // Failures below set this instead of returning, so the scene is still shut down and the
    // preferences saved.
    int code = 0;
    {
        Scene scene(platform);
        installPlatformSystems(scene);
        scene.emplaceSystem<RenderSystem>(renderer.get());
        auto* ui = scene.emplaceSystem<UiInput>();
        (*builder)(scene);
        // Let the scene settle (routines, smoke, skid marks) before the one picture.
        const long warm = opts.frames >= 0 ? opts.frames : 150;
        long frames = 0;
        for (; frames < warm; ++frames) {
            platform.input.beginFrame();
            // A fixed step makes the warm-up independent of the machine's speed: the default 150
            // frames are 2.5 s of game time.
            scene.step(1.0f / 60.0f);
            renderer->update(scene);
        }
        RgbImage img;
        std::vector<std::uint8_t> png;
        // Encoding is tried only after a successful draw, and the file is not touched until a
        // complete PNG is in memory.
        if (!renderer->drawToImage(scene, w, h, img, ui) || (png = encodePng(img)).empty()) {
            std::fprintf(stderr, "tarvock: the picture could not be made\n");
            code = 1;
        } else if (!files::writeAtomic(opts.screenshot, png, &err)) {
            std::fprintf(stderr, "tarvock: cannot write %s: %s\n", opts.screenshot.c_str(),
                         err.c_str());
            code = 1;
        } else {
            const auto& st = renderer->stats();
            std::printf("wrote %s (%d x %d, scene %s, %d draw calls, %lld triangles)\n",
                        opts.screenshot.c_str(), w, h, sceneName.c_str(), st.drawCalls,
                        static_cast<long long>(st.triangles));
        }
        scene.shutdown();
        finish(platform, scene, frames);
    }
    renderer.reset();
    return code;
}

}  // namespace tv
