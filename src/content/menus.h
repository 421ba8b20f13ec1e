#pragma once
// Builds the shell in the scene: the GameMonitor object with every screen of the UI model
// (named as the GameMonitor fields that hold them), the options controls, the spawn-count
// carousel, the click sound, the camera rig with its 11 menu points, the quality adapter,
// the achievement notification and gallery captions, the minimap camera, and the level
// controller holding the camera integration and the ambience.
//
// Call it inside a Scene::BuildScope, hang the run's hierarchy under `levelController`, set
// the remaining references (vehicle templates, WorldMonitor::vehsMonitor, ...) and only then
// close the scope: GameMonitor's creation steps read them.
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class GameMonitor;
class CameraRig;
class CameraMonitor;
class WorldMonitor;
class QualityAdaption;
class minimapCamera;

struct ShellScene {
    GameMonitor* gameMonitor = nullptr;
    GameObject* canvas = nullptr;
    GameObject* levelController = nullptr;  // hidden; the run's hierarchy goes below it
    CameraRig* cameraRig = nullptr;
    CameraMonitor* cameraMonitor = nullptr;
    WorldMonitor* worldMonitor = nullptr;
    QualityAdaption* qualityAdaption = nullptr;
    minimapCamera* minimap = nullptr;

    // In-run display parts that the run controller and the driver control use.
    GameObject* gameUI = nullptr;  // the on-screen pedals go below it too
    Text* timerText = nullptr;
    Text* scoreText = nullptr;
    Text* encouragement = nullptr;
    Text* vehsText = nullptr;
    Text* speedText = nullptr;  // the driven vehicle's km/h (SpeedReadout)
    // Replay of the last trip, on the lose screen (wired by the level builder).
    Button* replayButton = nullptr;
    Text* replayCaption = nullptr;
    Image* repeatImage = nullptr;

    // Every screen by its field name, in the order the dump lists them.
    std::vector<std::pair<std::string, GameObject*>> screens;
};

// The field names of the screens, in dump order.
const std::vector<std::string>& screenNames();

// Who made the game and what it is built on; the credits screen shows these lines.
const std::vector<std::string>& creditLines();

ShellScene buildShell(Scene& scene);

}  // namespace tv
