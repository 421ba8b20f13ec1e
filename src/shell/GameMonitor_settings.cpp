// The options screen's handlers.
#include <algorithm>

#include "platform/camera_rig.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "shell/QualityAdaption.h"
#include "shell/screen_sizes.h"
#include "vehicles/TouchPedals.h"

namespace tv {
namespace {
// The handlers also run from start-up and from the quality adapter; only a player's change
// on the options screen clicks.
void clickIfOptionsShown(GameMonitor& gm) {
    if (gm.quietSettings) return;
    if (GameObject* o = gm.optionsMenu.get(); o && o->activeInHierarchy()) gm.click();
}
}  // namespace

void GameMonitor::changeQuality(int level) {
    clickIfOptionsShown(*this);
    Platform& pf = platform();
    pf.quality.SetQualityLevel(level);
    pf.prefs.SetInt(Constants::QUALITY, level);
    ScreenSize s = resolutionForQuality(level);
    pf.screen.SetResolution(s.width, s.height, true);
}

void GameMonitor::AutomatedQuality(bool on) {
    clickIfOptionsShown(*this);
    platform().prefs.SetInt(Constants::AUTO_QUALITY, on ? 0 : 1);
    if (QualityAdaption* qa = autoQualityScript.get())
        qa->setEnabled(on);
    else
        Log::warning("GameMonitor: no quality adapter to switch");
}

void GameMonitor::updateCameraType(int entry) {
    clickIfOptionsShown(*this);
    CameraMonitor* cm = cameraMonitor.get();
    if (cm)
        cm->updateCameraType(entry);
    else
        Log::warning("GameMonitor: no camera integration");
    // In a paused run the slots keep the run's data sets; the next vehicle brings its own.
    if (!GlobalVariables::paused(scene()) && cm) {
        CameraRig* rig = cameraControl.get();
        if (entry == 1 && rig && cm->topDownDatas.size() > 2)
            rig->data.topDown = cm->topDownDatas[2];
        else if (entry == 0 && rig && cm->rpgDatas.size() > 2)
            rig->data.rpg = cm->rpgDatas[2];
    }
    platform().prefs.SetInt(Constants::ACTIVE_AWAKE_CAM, entry == 0 ? 0 : 3);
}

void GameMonitor::showQualityQuietly(int level) {
    Dropdown* dd = qualityDropDown.get();
    if (!dd) return;
    const bool was = quietSettings;
    quietSettings = true;
    dd->setValue(level);
    quietSettings = was;
}

void GameMonitor::showTouchPedals(int entry) {
    clickIfOptionsShown(*this);
    entry = std::clamp(entry, 0, TouchPedals::kModes - 1);
    platform().prefs.SetInt(Constants::TOUCH_PEDALS, entry);
    // The shell without a run (tests, tools) has no buttons to switch.
    if (TouchPedals* p = touchPedals.get()) p->setMode(static_cast<TouchPedals::Mode>(entry));
}

void GameMonitor::muteGame(bool soundOn) {
    platform().prefs.SetInt(Constants::MUTED_GAME, soundOn ? 0 : 1);
    platform().listenerVolume = soundOn ? 1.0f : 0.0f;
}

}  // namespace tv
