#pragma once
// The shell as the game builds it (buildShell), headless, with the Android stand-in so
// toasts can be read. Relaunch keeps the data folder and the preferences file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/menus.h"
#include "platform/android_bridge.h"
#include "platform/audio.h"
#include "platform/camera_rig.h"
#include "platform/platform.h"
#include "platform/ui.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "test_support.h"

namespace tvtest {

struct Shell {
    World w;
    tv::ShellScene s;
    tv::GameMonitor* gm = nullptr;
    // Runs on the platform before every launch (stored settings, renderer name, ...).
    std::function<void(tv::Platform&)> beforeLaunch;

    explicit Shell(std::function<void(tv::Platform&)> before = {}, std::uint32_t clock = 1000)
        : w(clock), beforeLaunch(std::move(before)) {
        launch();
    }
    ~Shell() { w.scene.reset(); }

    void launch() {
        tv::android::install(*w.scene);
        if (beforeLaunch) beforeLaunch(w.platform);
        s = tv::buildShell(*w.scene);
        gm = s.gameMonitor;
    }
    // A new process: preferences come back from disk, the scene is built again.
    void relaunch() {
        w.platform.prefs.Save();
        w.scene.reset();
        w.platform.listenerVolume = 1;
        w.platform.quality = tv::QualitySettings{};
        w.platform.screen = tv::Screen{};
        w.platform.prefs = tv::Preferences{};
        w.platform.prefs.open(w.dir.path() / "prefs.txt");
        w.scene = std::make_unique<tv::Scene>(w.platform);
        tv::installPlatformSystems(*w.scene);
        launch();
    }
    // Past the loading panel onto the main menu.
    void toMainMenu() { w.run(2.1f); }

    int clicks() const { return gm->buttonClick->oneShotCount(); }
    int prefs(const char* key) const { return w.platform.prefs.GetInt(key); }

    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (auto& [name, go] : s.screens)
            if (go->activeInHierarchy()) out.push_back(name);
        return out;
    }
    tv::Button* button(const std::string& name) const {
        for (auto* b : w.scene->FindObjectsOfType<tv::Button>(true))
            if (b->gameObject().name() == name) return b;
        return nullptr;
    }
    int toasts(const std::string& text) const {
        int n = 0;
        if (auto* rt = tv::android::Runtime::current())
            for (auto& t : rt->toasts()) n += t.text == text;
        return n;
    }
    tv::CameraRig& rig() const { return *s.cameraRig; }
    tv::CameraMonitor& cam() const { return *s.cameraMonitor; }
};

}  // namespace tvtest
