#include "app/game.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <system_error>

#include "app/autoplay.h"
#include "app/desktop.h"
#include "app/dump_ui.h"
#include "app/feel.h"
#include "app/handling.h"
#include "app/script.h"
#include "content/city.h"
#include "content/level.h"
#include "platform/backends/sdl_gl/window.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/quit_signal.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

namespace {
// Why `dir` cannot hold the saves, or nothing. Nothing is created here: the game makes the
// folder when it starts, inside the nearest one that exists.
std::optional<std::string> unusableFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path probe(dir);
    while (!probe.empty() && !std::filesystem::exists(probe, ec)) probe = probe.parent_path();
    if (probe.empty()) probe = ".";
    errno = 0;
    if (std::filesystem::is_directory(probe, ec) && ::access(probe.c_str(), W_OK | X_OK) == 0)
        return std::nullopt;
    const int why = ec ? ec.value() : errno ? errno : ENOTDIR;
    return std::generic_category().message(why);
}
}  // namespace

int guardDataDir(const Options& opts, const std::function<int()>& run) {
    // A bad script leaves no trace, not even the folder: it is read before anything else.
    if (!opts.script.empty()) {
        ScriptError err;
        if (!loadScript(opts.script, opts.dev, err)) {
            std::fprintf(stderr, "tarvock: %s\n", err.message().c_str());
            return ScriptRunner::kScriptError;
        }
    }
    // These make folders of their own.
    if (opts.handling || (opts.autoplay && opts.dataDir.empty())) return run();
    const bool given = !opts.dataDir.empty();
    const std::filesystem::path dir =
        given ? std::filesystem::path(opts.dataDir) : Platform::defaultDataDir();
    if (opts.noSave) {
        files::disableWritesUnder(dir);
        if (!given) {  // settings and log have folders of their own
            files::disableWritesUnder(Platform::defaultUserDirs().config);
            files::disableWritesUnder(Platform::defaultUserDirs().state);
        }
        Log::warning("--no-save: nothing of this game is saved in " + dir.string());
        return run();
    }
    const bool window = !opts.headless && opts.screenshot.empty();
    auto tell = [&](const std::string& text) {
        std::fprintf(stderr, "tarvock: %s\n", text.c_str());
        // The box does not wrap: one clause a line.
        std::string box = text;
        for (const std::string sep : {"; ", " ("})
            for (auto at = box.find(sep); at != std::string::npos; at = box.find(sep, at + 1))
                box.replace(at, sep.size(), sep == "; " ? "\n" : "\n(");
        if (window) gl::showMessage("Tarvock", box);
    };
    if (auto why = unusableFolder(dir)) {
        tell((given ? "--data-dir " : "the data folder ") + dir.string() +
             " is not a folder the game can write: " + *why +
             (given ? "" : " (choose one with --data-dir, or play without saving with --no-save)"));
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    static files::FolderLock lock;  // held for the rest of the process
    std::string err;
    switch (lock.acquire(dir, &err)) {
        case files::FolderLock::Outcome::Held:
            return run();
        case files::FolderLock::Outcome::Busy:
            tell("another Tarvock is already playing with the data folder " + dir.string() +
                 "; close it first, or start this one with --no-save to play without saving");
            return kExitFolderBusy;
        case files::FolderLock::Outcome::Failed:
            break;
    }
    tell("the data folder " + dir.string() + " cannot be locked: " + err);
    return 2;
}

int runGame(const Options& opts) {
    installQuitSignals();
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
    // A Quit in the game or a signal ends the loop after its frame.
    while (!platform.quitRequested && !quitRequested() &&
           (opts.frames < 0 || frames < opts.frames)) {
        platform.input.beginFrame();
        if (runner && !runner->beforeFrame(scene, picture)) break;
        scene.step(dt);
        if (offscreen) offscreen->afterFrame(scene);
        ++frames;
    }
    if (opts.dumpUi) std::puts(dumpUi(scene).c_str());
    // The end of --frames, a script's quit and a signal alike: every component goes down by
    // its own rule (the run's larger vehicle count is saved).
    scene.shutdown();
    platform.prefs.Save();
    std::printf("frames %ld, game time %.3f s\n", frames, scene.time().time);
    const int code = runner ? runner->finish() : 0;
    Log::setFile({});
    return code;
}

}  // namespace tv
