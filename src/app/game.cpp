#include "app/game.h"

#include <cstdio>
#include <iostream>

#include "app/autoplay.h"
#include "app/desktop.h"
#include "app/dump_ui.h"
#include "app/feel.h"
#include "app/handling.h"
#include "app/script.h"
#include "content/city.h"
#include "content/level.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

int runGame(const Options& opts) {
    if (opts.handling) return runHandling(opts.csv);
    if (opts.feel) return runFeel(opts.csv);
    // The window and pictures show the same game as the headless loop unless asked otherwise.
    registerScene("game", [](Scene& scene) { buildGameLevel(scene); });
    registerScene("city", [](Scene& scene) {
        buildCity(scene);
        GameObject* cam = scene.CreateGameObject("Main Camera");
        cam->setTag("MainCamera");
        cam->transform().setPosition(Vec3(-168, 260, -330));
        cam->transform().LookAt(Vec3(-168, 0, -57));
        cam->AddComponent<Camera>()->farClipPlane = 1500;
    });
    if (opts.autoplay) return runAutoplay(opts);
    if (!opts.screenshot.empty()) return runScreenshot(opts);
    // A script is read whole before anything starts: a bad one leaves no trace.
    std::unique_ptr<ScriptRunner> runner;
    bool pictures = false;
    if (!opts.script.empty()) {
        ScriptError err;
        auto script = loadScript(opts.script, opts.dev, err);
        if (!script) {
            std::fprintf(stderr, "tarvock: %s\n", err.message().c_str());
            return ScriptRunner::kScriptError;
        }
        pictures = script->takesPictures();
        runner =
            std::make_unique<ScriptRunner>(std::move(*script), std::cout, std::cerr, opts.headless);
    }
    if (!opts.headless) {
        if (!runner) return runDesktop(opts);
        const int code = runDesktop(opts, [&](Scene& s, const PictureFn& picture) {
            return runner->beforeFrame(s, picture);
        });
        return code != 0 ? code : runner->finish();
    }
    if (opts.seed) Clock::fix(*opts.seed);
    if (opts.dev) Log::setDevBuild(true);

    Platform platform;
    platform.headless = true;
    platform.devBuild = Log::devBuild();
    platform.openUserDirsFor(opts.dataDir);

    if (opts.width > 0) platform.screen.SetResolution(opts.width, opts.height, false);
    // Outlives the scene, which draws through it.
    std::unique_ptr<OffscreenPictures> offscreen;
    if (pictures) {
        std::string err;
        if (!(offscreen = OffscreenPictures::open(platform, err))) {
            std::fprintf(stderr, "tarvock: the script takes pictures, but %s\n", err.c_str());
            return 1;
        }
    }

    Scene scene(platform);
    installPlatformSystems(scene);
    if (offscreen) offscreen->attach(scene);
    buildGameLevel(scene);
    PictureFn picture;
    if (offscreen)
        picture = [&](const std::string& file, std::string& err) {
            return offscreen->write(scene, file, err);
        };

    const float dt = static_cast<float>(opts.dt);
    long frames = 0;
    while (!platform.quitRequested && (opts.frames < 0 || frames < opts.frames)) {
        platform.input.beginFrame();
        if (runner && !runner->beforeFrame(scene, picture)) break;
        scene.step(dt);
        if (offscreen) offscreen->afterFrame(scene);
        ++frames;
    }
    platform.prefs.Save();
    if (opts.dumpUi) std::puts(dumpUi(scene).c_str());
    std::printf("frames %ld, game time %.3f s\n", frames, scene.time().time);
    const int code = runner ? runner->finish() : 0;
    Log::setFile({});
    return code;
}

}  // namespace tv
