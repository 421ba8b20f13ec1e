#include "shell/CameraMonitor.h"

#include <string>

#include "platform/log.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {
// Entry i of a folder's data sets, or null with a log line (the slot then keeps its set).
CameraRigDataPtr entry(const std::vector<CameraRigDataPtr>& sets, int i, const char* folder) {
    if (i >= 0 && i < static_cast<int>(sets.size()) && sets[i]) return sets[i];
    Log::warning(std::string("camera data: ") + folder + " has no entry " + std::to_string(i));
    return nullptr;
}
void writeSlot(CameraRig& rig, bool rpg, const std::vector<CameraRigDataPtr>& rpgSets,
               const std::vector<CameraRigDataPtr>& topSets, int i) {
    if (rpg) {
        if (auto d = entry(rpgSets, i, GameMonitor::Constants::RPG_DATA_PATH)) rig.data.rpg = d;
    } else {
        if (auto d = entry(topSets, i, GameMonitor::Constants::TOPDOWN_DATA_PATH))
            rig.data.topDown = d;
    }
}
}  // namespace

void CameraMonitor::OnEnable() {
    CameraRig* rig = cameraControl.get();
    if (!rig) {
        Log::warning("CameraMonitor: no camera rig");
        return;
    }
    rpg = rig->mode == CameraRig::ThirdPerson;
    vehicle = -1;
    // Until the first vehicle comes, the camera looks at the run's own node.
    rig->SetTarget(&gameObject());
}

void CameraMonitor::OnDisable() {
    CameraRig* rig = cameraControl.get();
    if (!rig) return;
    writeSlot(*rig, rpg, rpgDatas, topDownDatas, 2);
    // Back behind the menus now, before the run's vehicles go at the end of the next frame.
    GameMonitor* gm = gameMonitor.get();
    if (!gm || gm->cameraTargerts.empty()) {
        Log::warning("CameraMonitor: no menu camera points");
        return;
    }
    int k = random.Range(0, 11);
    if (k >= static_cast<int>(gm->cameraTargerts.size())) k %= gm->cameraTargerts.size();
    if (GameObject* p = gm->cameraTargerts[k].get())
        rig->target = p;
    else
        Log::warning("CameraMonitor: menu camera point " + std::to_string(k) + " is gone");
}

void CameraMonitor::updateCameraType(int index) {
    CameraRig* rig = cameraControl.get();
    if (rig)
        rig->mode = index != 0 ? CameraRig::TopDown : CameraRig::ThirdPerson;
    else
        Log::warning("CameraMonitor: no camera rig");
    updated = true;
    rpg = index == 0;
    // Switched during a run (the pause screen): the vehicle keeps a view made for it in the
    // new mode too. Whatever that mode's slot held (the menu view, most often) would take the
    // camera 110 m up and far out for the rest of the trip.
    if (rig && isActiveAndEnabled() && vehicle >= 0)
        writeSlot(*rig, rpg, rpgDatas, topDownDatas, vehicleHeavy ? 1 : 0);
}

void CameraMonitor::CameraUpdate(int rdmveh, GameObject* newTarget, bool heavy) {
    CameraRig* rig = cameraControl.get();
    if (!rig) {
        Log::warning("CameraMonitor: no camera rig");
        return;
    }
    if (newTarget) rig->target = newTarget;
    vehicle = rdmveh;
    vehicleHeavy = heavy;
    writeSlot(*rig, rpg, rpgDatas, topDownDatas, heavy ? 1 : 0);
}

void CameraMonitor::OnCloned(const CloneMap& m) {
    m.fix(cameraControl);
    m.fix(gameMonitor);
}

}  // namespace tv
