/*
 * Takes still pictures of a scene whose game time is stopped. Update handles the keys that pause
 * effects and restart time, while LateUpdate turns a raised takeHiResShot into one call of
 * capture. That method points the camera at a temporary texture, reads the pixels back, encodes
 * them as PNG and writes the file, and it logs a warning and gives up at the first step that
 * fails.
 */
#include "services/ScreenshotTaker.h"

#include <ctime>
#include <filesystem>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/render_backend.h"

namespace tv {

std::string screenShot::ScreenShotName(const std::string& dataDir, int width, int height) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp is 19 characters plus the terminator, so it fits.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return dataDir + "/screenshots/screen_" + std::to_string(width) + "x" + std::to_string(height) +
           "_" + stamp + ".png";
}

std::string screenShot::ScreenShotName(int width, int height) {
    return ScreenShotName(Resources::defaultRoot().string(), width, height);
}

void screenShot::Awake() {
    camera = GetComponent<Camera>();
    scene().time().timeScale = 0;
}

void screenShot::Update() {
    const Input& in = platform().input;
    if (in.GetKeyDown(Key::A)) {
        // i is the cursor into oof and moves one entry per key press. An effect that no longer
        // exists is logged and passed over, so it cannot block those after it.
        if (i < static_cast<int>(oof.size())) {
            if (ParticleSystem* ps = oof[std::size_t(i)].get())
                ps->Pause();
            else
                Log::warning("screenShot: effect " + std::to_string(i) + " is gone");
            ++i;
            Log::info(std::to_string(i));
        }
    } else if (in.GetKey(Key::B)) {
        scene().time().timeScale = 1;
    }
}

void screenShot::LateUpdate() {
    if (platform().input.GetKeyDown(Key::K)) takeHiResShot = true;
    if (!takeHiResShot) return;
    capture();
    // Cleared whatever the outcome, so a failed capture is not tried again every frame.
    takeHiResShot = false;
}

void screenShot::capture() {
    Camera* cam = camera.get();
    if (!cam) {
        Log::warning("screenShot: no camera on " + name() + "; no capture");
        return;
    }
    auto* rs = scene().system<RenderSystem>();
    RenderBackend* backend = rs ? rs->backend() : nullptr;
    if (!backend) {
        Log::warning("screenShot: nothing renders in this run (headless); no capture");
        return;
    }
    if (resWidth <= 0 || resHeight <= 0) {
        Log::warning("screenShot: capture size " + std::to_string(resWidth) + " x " +
                     std::to_string(resHeight) + " is empty; no capture");
        return;
    }
    auto rt = std::make_shared<RenderTexture>();
    rt->width = resWidth;
    rt->height = resHeight;
    rt->name = "screenShot";
    cam->targetTexture = rt;
    RgbImage img;
    // Pixels are read only if the render succeeded. The result is kept in a flag rather than
    // returned at once, so that the clean-up below runs on failure too.
    bool rendered = backend->renderCamera(scene(), *cam) && backend->readPixels(*rt, img);
    // Detaching comes before the release, so the camera does not keep a target whose backend
    // texture is gone.
    cam->targetTexture = nullptr;
    backend->releaseTexture(*rt);
    if (!rendered) {
        Log::warning("screenShot: the camera could not be rendered; no capture");
        return;
    }
    auto png = encodePng(img);
    // Drops the raw pixels once the PNG exists; the default size has 2160 x 3840 = 8,294,400 of
    // them.
    img = {};
    if (png.empty()) {
        Log::warning("screenShot: PNG encoding failed; no capture");
        return;
    }
    std::string path = ScreenShotName(platform().resources.root().string(), resWidth, resHeight);
    std::string err;
    // The folder is the user's to make: pictures go only where they were asked for.
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so that case
    // ends in the same warning.
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) {
        Log::warning("screenShot: cannot write " + path + ": no folder " +
                     std::filesystem::path(path).parent_path().string());
        return;
    }
    if (!files::writeAtomic(path, png, &err)) {
        Log::warning("screenShot: cannot write " + path + ": " + err);
        return;
    }
    Log::info("Took screenshot to: " + path);
}

}  // namespace tv
