#pragma once
// The game's side of the camera: points the rig at each trip's vehicle with the data set for
// its size, follows mode changes, and puts the camera back behind the menus after a run.
#include <vector>

#include "gameplay/run_shell.h"
#include "platform/camera_rig.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace tv {

class GameMonitor;

class CameraMonitor : public ComponentT<CameraMonitor, RunCamera> {
  public:
    Ref<CameraRig> cameraControl;
    Ref<GameMonitor> gameMonitor;
    bool rpg = true;                         // third-person is the current mode (false: top-down)
    bool updated = false;                    // mode changed; the spawner has not reacted yet
    std::vector<CameraRigDataPtr> rpgDatas;  // 0 small, 1 heavy, 2 menu view
    std::vector<CameraRigDataPtr> topDownDatas;  // same order
    Random random;                               // menu point after a run
    // Vehicle index of the run's current vehicle; -1 until the first comes.
    int vehicle = -1;
    bool vehicleHeavy = false;  // the run's current vehicle is heavy

    void OnEnable() override;
    void OnDisable() override;
    void updateCameraType(int index);
    // After each trip's spawn: rdmveh is the vehicle index, newTarget its node.
    void CameraUpdate(int rdmveh, GameObject* newTarget, bool heavy) override;
    void OnCloned(const CloneMap& m) override;

    bool thirdPerson() const override { return rpg; }
    bool takeModeChange() override {
        const bool was = updated;
        updated = false;
        return was;
    }
};

}  // namespace tv
