#pragma once
// A small level built in code for the run scenarios: the shell, the run controller with its
// labels and sounds, the spawner with 300 spawn points (0..73 small) and 120 finish points,
// the finish marker carrying the live "Finish" trigger, one hazard of each tag, and the
// vehicle templates (the game's, or simple boxes with the same child layout). This builder is
// the one place that knows the layout.
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

class GameMonitor;
class VehsMonitor;
class spawner;
class finishIndicator;
class arrowIndicator;
class minimapCamera;
class androidToast;
class GPGAchievmentsAndLeaderBoards;
class Renderer;
class CameraRig;
class CameraMonitor;

struct TestLevelOptions {
    int spawnum = 25;
    std::vector<int> pool;  // vehicle pool; empty means every template
    int devider = 21;       // the first `devider` pool entries are small vehicles
    // The game's own vehicles, or box vehicles without drive whose speed a test sets itself.
    bool boxVehicles = false;
    int templateCount = 40;            // box vehicles: indices 0..count-1, heavy as the game's
    float maxTorque = 200;             // box vehicles: full motor torque
    std::vector<int> trailerVehicles;  // box vehicles that tow a trailer
};

struct TestLevel {
    GameMonitor* shell = nullptr;
    GPGAchievmentsAndLeaderBoards* reporter = nullptr;
    androidToast* toaster = nullptr;
    GameObject* levelController = nullptr;  // inactive until a run starts
    VehsMonitor* run = nullptr;
    spawner* spawn = nullptr;
    finishIndicator* indicator = nullptr;
    arrowIndicator* arrowHider = nullptr;
    minimapCamera* minimap = nullptr;
    GameObject* finishLight = nullptr;  // finish marker; carries the "Finish" trigger
    Renderer* finishMarker = nullptr;   // its renderer, whose visibility hides the arrow
    GameObject* finishLocator = nullptr;
    GameObject* mainCamera = nullptr;
    CameraRig* rig = nullptr;  // on the main camera
    CameraMonitor* cameraMonitor = nullptr;
    std::vector<GameObject*> spawnPoints;   // 300, the spawner's child 0's children
    std::vector<GameObject*> finishPoints;  // 120, child 1's children
    std::vector<GameObject*> templates;     // by vehicle index
    // One of each: "gas trap", "fuel trap" (solid), "death trap", "pool trap", "slow trap"
    // (triggers), far from every spawn and finish point.
    std::vector<GameObject*> hazards;
    GameObject* ground = nullptr;
    GameObject* wall = nullptr;  // a plain static obstacle
    GameObject *gameUI = nullptr, *secondMenu = nullptr, *loseMenu = nullptr;

    GameObject* hazard(const std::string& tag) const;
    // What the shell's startGame does to the level: show the run's hierarchy.
    void startRun() const;
    void endRun() const;
};

TestLevel buildTestLevel(Scene& scene, const TestLevelOptions& options = {});

// A box vehicle template of vehicle `index` under `parent` (kept inactive by the caller):
// root tagged "vehicle" with a rigid body, collider, path recorder and events; child 0 body,
// child 1 lights (one light), child 2 the active and passive locators, child 3 the
// "close event" zone, then a trailer when it tows one, last child an extra the spawner
// removes at the trip's end.
GameObject* buildBoxVehicleTemplate(Scene& scene, int index, Transform* parent, float maxTorque,
                                    bool trailer = false);

}  // namespace tv
