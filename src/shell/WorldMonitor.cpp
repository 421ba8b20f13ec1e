/*
 * Switches the scene between day and night and keeps rain and clouds in step with the run. Each
 * Update reads the trip count and the lost flag from the vehicle monitor and the view from the
 * camera monitor. When the count reaches rdm it is set back to zero, the lights and soils are
 * swapped and a new length is drawn. OnEnable puts the run into day, and OnDisable undoes a
 * night's lights and soils.
 */
#include "shell/WorldMonitor.h"

#include "gameplay/VehsMonitor.h"
#include "gameplay/run_state.h"
#include "platform/camera_rig.h"
#include "platform/log.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {
void show(const Ref<GameObject>& o, bool on) {
    if (GameObject* g = o.get()) g->SetActive(on);
}
// Reads the object's own flag, so rain under a hidden parent still counts as on and can be
// switched off.
bool shown(const Ref<GameObject>& o) {
    GameObject* g = o.get();
    return g && g->activeSelf();
}
}  // namespace

void WorldMonitor::Awake() {
    random = Random();
    random2 = Random();
}

void WorldMonitor::setNight(bool on) {
    // Both copies change together here; setting `night` alone would leave the run state behind.
    night = on;
    RunState::of(scene()).setNight(on);
}

void WorldMonitor::OnEnable() {
    setNight(false);
    show(rain, false);
    show(Clouds, false);
    show(daySoil, true);
    show(nightSoil, false);
    show(menuLights, false);

    // Cleared first, so a missing rig leaves them unset rather than pointing at an earlier one.
    Camera = nullptr;
    rainLocator = nullptr;
    CameraMonitor* cm = cameraMonitor.get();
    if (CameraRig* rig = cm ? cm->cameraControl.get() : nullptr) {
        Camera = &rig->gameObject();
        if (Transform* c = rig->transform().GetChild(0)) rainLocator = &c->gameObject();
    }
    if (!rainLocator) Log::warning("WorldMonitor: the camera has no child to carry the rain");

    rdm = random.Range(5, 10);
}

void WorldMonitor::Update() {
    VehsMonitor* vm = vehsMonitor.get();
    if (!vm) return;
    CameraMonitor* cm = cameraMonitor.get();
    // Without a camera monitor the view counts as `rpg`: rain near the ground and no clouds.
    bool rpg = cm ? cm->rpg : true;

    // 1. The rain sound pauses with the game and starts over after it.
    if (shown(rain) && !vm->lose) {
        if (AudioSource* s = rainSound.get()) {
            if (GameMonitor::GlobalVariables::paused(scene())) {
                if (s->isPlaying()) s->Stop();
            } else if (!s->isPlaying()) {
                s->Play();
            }
        }
    }

    // 2. The rain follows the camera.
    GameObject* r = rain.get();
    GameObject* loc = rainLocator.get();
    if (r && loc) {
        Vec3 lp = loc->transform().position();
        if (rpg) {
            // Only the place over the ground follows the locator; the height is fixed. In the
            // other view the rain takes the locator's full position and keeps its last rotation.
            r->transform().setPosition(Vec3(lp.x, 0.4f, lp.z));
            // The yaw is the quaternion's y component read as degrees, so it stays within
            // one degree of straight; the rain's look depends on that.
            float y = Camera ? Camera->transform().rotation().y : 0.0f;
            r->transform().setRotation(quatFromEuler(Vec3(0, y, 0)));
        } else {
            r->transform().setPosition(lp);
        }
    }

    // 3. Day and night by counted trip starts.
    if (vm->cycle == rdm) {
        // Counting restarts at each change, so rdm is a length and not a running total: at 4, the
        // change comes when the count reaches 4. It also stops the test from passing again next
        // frame.
        vm->cycle = 0;
        if (!night) {
            rdm = random.Range(3, 7);
            setNight(true);
            show(worldLight, false);
            show(nightlights, true);
            show(daySoil, false);
            show(nightSoil, true);
            show(menuLights, true);
            // Rolled once at nightfall, so a dry night stays dry. If the run is already lost, step
            // 5 hides the rain again in this same frame.
            if (random2.Range(0, 3) == 1) {
                show(rain, true);
                if (AudioSource* s = rainSound.get()) {
                    s->setEnabled(true);
                    s->Play();
                }
            }
        } else {
            rdm = random.Range(5, 10);
            setNight(false);
            show(worldLight, true);
            show(nightlights, false);
            show(daySoil, true);
            show(nightSoil, false);
            show(menuLights, false);
            if (shown(rain)) show(rain, false);
        }
    }

    // 4. Clouds only at night, seen from above.
    show(Clouds, night && !rpg);

    // 5. A lost run ends the rain at once.
    if (vm->lose && shown(rain)) show(rain, false);
}

void WorldMonitor::OnDisable() {
    // By day there is nothing to undo. `night`, the rain and the clouds are left as they are until
    // the next OnEnable resets them.
    if (!night) return;
    show(menuLights, false);
    show(worldLight, true);
    show(nightlights, false);
    show(daySoil, true);
    show(nightSoil, false);
}

void WorldMonitor::OnCloned(const CloneMap& m) {
    m.fix(vehsMonitor);
    m.fix(worldLight);
    m.fix(nightlights);
    m.fix(rain);
    m.fix(Clouds);
    m.fix(daySoil);
    m.fix(nightSoil);
    m.fix(rainSound);
    m.fix(cameraMonitor);
    m.fix(Camera);
    m.fix(rainLocator);
    m.fix(menuLights);
}

}  // namespace tv
