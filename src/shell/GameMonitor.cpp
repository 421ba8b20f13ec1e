#include "shell/GameMonitor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/camera_rig.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/url_open.h"
#include "services/CloudSaveManager.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/androidToast.h"
#include "shell/CameraMonitor.h"
#include "shell/QualityAdaption.h"
#include "vehicles/TouchPedals.h"

namespace tv {
namespace {
void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}
bool shown(const Ref<GameObject>& o) {
    GameObject* g = o.get();
    return g && g->activeInHierarchy();
}
void play(const Ref<Animation>& a) {
    if (Animation* an = a.get()) an->Play();
}
// Android package names: dot-separated segments of letters, digits and underscores.
bool validPackageId(const std::string& id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.') return false;
    char prev = '.';
    for (char c : id) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
        if (!ok || (c == '.' && prev == '.')) return false;
        prev = c;
    }
    return true;
}
CameraRigData fallbackData(int mode) {
    CameraRigData d;
    d.mode = mode;
    if (mode == CameraRig::TopDown) {
        d.distance = 45, d.minDistance = 20, d.maxDistance = 100;
        d.height = 0, d.pitch = 70, d.minPitch = 45, d.maxPitch = 89;
        d.autoRotate = false;
    }
    return d;
}
// A stored setting outside what its control can show (a hand-edited or damaged preferences
// file) is replaced, with one line saying so, by what the control would show: the nearest
// quality level or camera mode, the default for an on/off key, the first carousel page (always
// startable). The screen and the store then agree from the first frame on.
void checkStoredSetting(Preferences& prefs, const char* key, int lo, int hi, int fallback) {
    if (!prefs.HasKey(key)) return;
    const int v = prefs.GetInt(key);
    if (v >= lo && v <= hi) return;
    Log::warning("settings: stored " + std::string(key) + " " + std::to_string(v) + " is outside " +
                 std::to_string(lo) + " .. " + std::to_string(hi) + "; using " +
                 std::to_string(fallback));
    prefs.SetInt(key, fallback);
}
}  // namespace

void GameMonitor::OnCloned(const CloneMap& m) {
    // The shell is never cloned; nothing to remap.
    (void)m;
}

void GameMonitor::click() {
    // One shot per press, so quick presses each sound and each one counts.
    if (auto* s = buttonClick.get()) s->PlayOneShot(s->clip);
}

void GameMonitor::Awake() {
    Platform& pf = platform();
    Preferences& prefs = pf.prefs;

    // 1-2.
    pf.listenerVolume = 0;
    random = Random();
    random2 = Random();

    // 3. Camera data sets, in entry order (small, heavy, menu view).
    if (CameraMonitor* cm = cameraMonitor.get()) {
        cm->rpgDatas = loadCameraDataSets(pf.resources, Constants::RPG_DATA_PATH,
                                          fallbackData(CameraRig::ThirdPerson));
        cm->topDownDatas = loadCameraDataSets(pf.resources, Constants::TOPDOWN_DATA_PATH,
                                              fallbackData(CameraRig::TopDown));
        if (cm->rpgDatas.size() < 3 || cm->topDownDatas.size() < 3)
            Log::error("camera data: expected three sets in each of " +
                       std::string(Constants::RPG_DATA_PATH) + " and " +
                       Constants::TOPDOWN_DATA_PATH + "; the missing ones use built-in values");
        // A missing file or folder must not leave a mode without a view to follow with.
        auto fill = [](std::vector<CameraRigDataPtr>& sets, int mode) {
            while (sets.size() < 3) {
                auto d = std::make_shared<CameraRigData>(fallbackData(mode));
                d->name = "built-in";
                sets.push_back(std::move(d));
            }
        };
        fill(cm->rpgDatas, CameraRig::ThirdPerson);
        fill(cm->topDownDatas, CameraRig::TopDown);
        // Slots the scene left empty start on the menu views, so the camera has a view
        // behind the menus whichever mode is stored.
        if (CameraRig* rig = cameraControl.get()) {
            if (!rig->data.rpg && cm->rpgDatas.size() > 2) rig->data.rpg = cm->rpgDatas[2];
            if (!rig->data.topDown && cm->topDownDatas.size() > 2)
                rig->data.topDown = cm->topDownDatas[2];
        }
    } else {
        Log::warning("GameMonitor: no camera integration; camera data not loaded");
    }

    {
        using C = Constants;
        const int top = std::max(0, pf.quality.count() - 1);
        const int q = prefs.GetInt(C::QUALITY);
        checkStoredSetting(prefs, C::QUALITY, 0, top, std::clamp(q, 0, top));
        checkStoredSetting(prefs, C::AUTO_QUALITY, 0, 1, 0);
        const int cam = prefs.GetInt(C::ACTIVE_AWAKE_CAM);
        checkStoredSetting(prefs, C::ACTIVE_AWAKE_CAM, 0, 3, std::clamp(cam, 0, 3));
        checkStoredSetting(prefs, C::MUTED_GAME, 0, 1, 0);
        checkStoredSetting(prefs, C::TOUCH_PEDALS, 0, 2, 0);
        const int pages = scrollSnap ? std::max(1, scrollSnap->pageCount) : 1;
        checkStoredSetting(prefs, C::STARTING_PANEL, 0, pages - 1, 0);
    }

    // 4. Quality.
    if (Dropdown* dd = qualityDropDown.get()) {
        if (dd->options.empty()) dd->options = pf.quality.names();
        if (prefs.HasKey(Constants::QUALITY)) {
            // A stored level is applied even when the list already shows its entry;
            // otherwise a player who chose entry 0 would get the renderer's level and the
            // default resolution back on the next launch.
            int before = dd->value();
            dd->setValue(prefs.GetInt(Constants::QUALITY));
            if (dd->value() == before) changeQuality(before);
        } else {
            // First launch: the engine keeps the renderer's level; the list shows it.
            dd->SetValueWithoutNotify(pf.quality.GetQualityLevel());
        }
    }

    // 5. Automatic quality.
    bool autoOn = prefs.GetInt(Constants::AUTO_QUALITY) != 1;
    if (Toggle* tg = autoQualityToggle.get()) tg->setIsOn(autoOn);
    if (QualityAdaption* qa = autoQualityScript.get()) qa->setEnabled(autoOn);

    // 6. The carousel opens on the page of the last started run.
    if (ScrollSnap* ss = scrollSnap.get()) ss->GoToScreen(prefs.GetInt(Constants::STARTING_PANEL));

    // 7-8. Camera mode and sound, through their handlers when they differ.
    if (Dropdown* dd = cameraDropDown.get())
        dd->setValue(prefs.GetInt(Constants::ACTIVE_AWAKE_CAM));
    if (Toggle* tg = volumeToggle.get()) tg->setIsOn(prefs.GetInt(Constants::MUTED_GAME) != 1);
    // The on-screen pedals: the list shows the stored mode and the buttons take it.
    {
        const int pedals = prefs.GetInt(Constants::TOUCH_PEDALS);
        if (Dropdown* dd = pedalsDropDown.get()) dd->SetValueWithoutNotify(pedals);
        if (TouchPedals* tp = touchPedals.get())
            tp->setMode(static_cast<TouchPedals::Mode>(pedals));
    }

    // 9. A random menu point behind the menus.
    if (CameraRig* rig = cameraControl.get()) {
        int k = random.Range(0, 11);
        if (k < static_cast<int>(cameraTargerts.size()) && cameraTargerts[k])
            rig->target = cameraTargerts[k];
        else
            Log::warning("GameMonitor: no menu camera point " + std::to_string(k));
    }

    // 10.
    totalSpawners.resize(300);
    for (int i = 0; i < 300; ++i) totalSpawners[i] = i;
    totalFinishers.resize(120);
    for (int i = 0; i < 120; ++i) totalFinishers[i] = i;

    // 11-12. The cloud load settles the access state before it returns.
    CloudSaveManager::Instance(scene())->LoadFromCloud();
    GPGAuthentificationAndCloudSaving* cs = GPGCS.get();
    if (!cs) cs = GPGAuthentificationAndCloudSaving::existing(scene());
    if (!cs || cs->hasAccess == 2) {
        if (!cs) Log::warning("GameMonitor: no sign-in component; using the local save");
        loadGarbage();
        toDoAfterLoadingData();
    }

    // 13.
    show(achievementNotif, false);
    restart = false;
}

void GameMonitor::Start() {
    StartCoroutine(StartCoolDown());
    Toggle* tg = volumeToggle.get();
    bool soundOn = tg ? tg->isOn() : platform().prefs.GetInt(Constants::MUTED_GAME) != 1;
    if (soundOn) platform().listenerVolume = 1;
}

Routine GameMonitor::StartCoolDown() {
    co_await WaitSeconds{2};
    show(LoadingData, false);
    show(secondMenu, false);
    show(mainMenu, true);
    play(mainMenuAnimation);

    Preferences& prefs = platform().prefs;
    int c = prefs.GetInt(Constants::RATE_US_COUNTER);
    if (c <= 5) {
        prefs.SetInt(Constants::RATE_US_COUNTER, c + 1);
    } else if (c == 6) {
        if (random2.Range(0, 3) == 1) displayRateUs();
    }
}

void GameMonitor::Update() {
    // 1. The run has gone down: take back the arrow, clear away its vehicles.
    if (disabled) {
        if (GameObject* fi = finishIndicator.get())
            if (GameObject* lc = levelController.get()) fi->transform().SetParent(&lc->transform());
        if (GameObject* vp = vehiclesParent.get()) scene().Destroy(vp);
        canStart = false;
        unlockText();
        disabled = false;
    }
    // 2. The spawn-count rule for the page on show.
    if (shown(mainMenu)) {
        int page = scrollSnap ? scrollSnap->CurrentPage() : 0;
        spawnum = 25 * page + 25;
        canStart = spawnum - 25 <= maxVehReached;  // no sum with a stored value
    }
    // 3. The rating screen stores its toggle every frame.
    if (shown(rateMenu)) {
        if (RateUsToggle && RateUsToggle->isOn())
            hideRateUsForevr();
        else
            unhideRateUsForevr();
    }
    // 4. Second half of a restart.
    if (restart) {
        canStart = true;
        restart = false;
        completingRestart = true;
        startGame();
        completingRestart = false;
    }
    // 5. Lose counters.
    if (t < 1) updateLoseText(localLoseScore, localCarsScore);
}

void GameMonitor::startGame() {
    if (!completingRestart) click();
    if (!canStart) {
        if (androidToast* toast = androidToaster.get())
            toast->showToastOnUiThread("Please choose a valid Spawn Number!");
        else
            Log::info("Please choose a valid Spawn Number!");
        return;
    }
    platform().prefs.SetInt(Constants::STARTING_PANEL, scrollSnap ? scrollSnap->CurrentPage() : 0);
    show(levelController, true);
    show(mainMenu, false);
    show(gameUI, true);
}

void GameMonitor::restartGame() {
    click();
    show(secondMenu, false);
    show(levelController, false);
    show(gameUI, false);
    show(loseMenu, false);
    restart = true;
}

void GameMonitor::endGame() {
    if (GlobalVariables::paused(scene())) {
        // From the pause screen: evaluate before time runs again.
        checkAchievments();
        endPause();
    } else {
        click();
        show(loseMenu, false);
        show(secondMenu, false);
    }
    show(levelController, false);
    show(gameUI, false);
    show(mainMenu, true);
    play(mainMenuAnimation);
}

void GameMonitor::displayPause() {
    click();
    show(gameUI, false);
    GlobalVariables::paused(scene()) = true;
    scene().time().timeScale = 0;
    show(secondMenu, true);
    show(pauseMenu, true);
}

void GameMonitor::endPause() {
    click();
    show(gameUI, true);
    GlobalVariables::paused(scene()) = false;
    scene().time().timeScale = 1;
    show(pauseMenu, false);
    show(secondMenu, false);
}

void GameMonitor::displayOptions() {
    click();
    if (GlobalVariables::paused(scene())) {
        show(optionsMenu, true);
        show(pauseMenu, false);
    } else {
        show(mainMenu, false);
        show(secondMenu, true);
        show(optionsMenu, true);
    }
}

void GameMonitor::endOptions() {
    click();
    if (GlobalVariables::paused(scene())) {
        show(optionsMenu, false);
        show(pauseMenu, true);
    } else {
        show(secondMenu, false);
        show(optionsMenu, false);
        show(mainMenu, true);
        play(mainMenuAnimation);
    }
}

void GameMonitor::displayCredits() {
    click();
    show(mainMenu, false);
    show(secondMenu, true);
    show(creditsMenu, true);
}

void GameMonitor::endCredits() {
    click();
    show(secondMenu, false);
    show(creditsMenu, false);
    show(mainMenu, true);
    play(mainMenuAnimation);
}

void GameMonitor::displayQuit() {
    click();
    show(mainMenu, false);
    show(secondMenu, true);
    show(quitMenu, true);
}

void GameMonitor::endQuit() {
    click();
    show(secondMenu, false);
    show(quitMenu, false);
    show(mainMenu, true);
    play(mainMenuAnimation);
}

void GameMonitor::quitGame() {
    click();
    platform().Quit();
}

void GameMonitor::displayAchievements() {
    click();
    show(mainMenu, false);
    if (CameraRig* rig = cameraControl.get()) rig->gameObject().SetActive(false);
    show(achievementsCanvas, true);
}

void GameMonitor::endAchievments() {
    click();
    show(achievementsCanvas, false);
    if (CameraRig* rig = cameraControl.get()) rig->gameObject().SetActive(true);
    show(mainMenu, true);
    play(mainMenuAnimation);
}

void GameMonitor::displayRateUs() {
    show(mainMenu, false);
    show(secondMenu, true);
    show(rateMenu, true);
}

void GameMonitor::GoRateUs() {
    click();
    if (!validPackageId(packageId)) {
        Log::warning("store page: package id '" + packageId + "' is not a valid package name");
        return;
    }
    openUrl("market://details?id=" + packageId);
}

void GameMonitor::endRateUs() {
    click();
    show(secondMenu, false);
    show(rateMenu, false);
    show(mainMenu, true);
    play(mainMenuAnimation);
}

void GameMonitor::hideRateUsForevr() {
    if (Toggle* tg = RateUsToggle.get()) tg->SetIsOnWithoutNotify(true);
    platform().prefs.SetInt(Constants::RATE_US_COUNTER, 7);
}

void GameMonitor::unhideRateUsForevr() {
    platform().prefs.SetInt(Constants::RATE_US_COUNTER, 6);
}

void GameMonitor::displayLoseMenu(int score, bool newHighScore, int cars) {
    show(gameUI, false);
    show(secondMenu, true);
    show(loseMenu, true);
    t = 0;
    localLoseScore = score;
    localCarsScore = cars;
    if (Text* hs = loseHighScore.get())
        hs->text = newHighScore ? "NEW HIGH SCORE !" : "BEST : " + std::to_string(highScore);
    if (Text* la = loseAchievements.get()) {
        std::string line = " ";
        if (updateLoseAchievements && updateLoseSpawnAchiement)
            line = "- unlocked new Vehicle !!\n- unlocked new Spawns !!";
        else if (updateLoseAchievements)
            line = "- unlocked new Vehicle !!";
        else if (updateLoseSpawnAchiement)
            line = "- unlocked new Spawns !!";
        la->text = std::move(line);
    }
    updateLoseAchievements = false;
    updateLoseSpawnAchiement = false;
}

void GameMonitor::updateLoseText(int score, int cars) {
    t += 0.75f * scene().time().deltaTime;
    float u = std::clamp(t, 0.0f, 1.0f);
    // Nearest whole number, halves to even, as the engine rounds.
    auto at = [u](int target) {
        return static_cast<long>(std::nearbyint(static_cast<double>(target) * u));
    };
    if (Text* s = loseScore.get()) s->text = "Score : " + std::to_string(at(score));
    if (Text* c = loseCars.get())
        c->text = "Vehicles : " + std::to_string(at(cars)) + " / " + std::to_string(spawnum);
}

}  // namespace tv
