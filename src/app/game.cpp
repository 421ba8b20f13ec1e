#include "app/game.h"

#include <cstdio>

#include "app/handling.h"
#include "app/desktop.h"
#include "app/dump_ui.h"
#include "content/city.h"
#include "content/level.h"
#include "platform/render.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace tv {

int runGame(const Options& opts) {
    if (opts.handling) return runHandling(opts.csv);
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
    if (!opts.screenshot.empty()) return runScreenshot(opts);
    if (!opts.headless) return runDesktop(opts);
    if (opts.seed) Clock::fix(*opts.seed);
    if (opts.dev) Log::setDevBuild(true);

    Platform platform;
    platform.headless = true;
    platform.devBuild = Log::devBuild();
    platform.openDataDir(opts.dataDir.empty() ? Platform::defaultDataDir()
                                             : std::filesystem::path(opts.dataDir));

    Scene scene(platform);
    installPlatformSystems(scene);
    buildGameLevel(scene);

    const float dt = static_cast<float>(opts.dt);
    long frames = 0;
    while (opts.frames < 0 || frames < opts.frames) {
        platform.input.beginFrame();
        scene.step(dt);
        ++frames;
    }
    platform.prefs.Save();
    if (opts.dumpUi) std::puts(dumpUi(scene).c_str());
    std::printf("frames %ld, game time %.3f s\n", frames, scene.time().time);
    Log::setFile({});
    return 0;
}

}  // namespace tv
