#pragma once
// The whole game in one scene: the shell and its screens, the run's hierarchy under the level
// controller (run controller, ambience, spawner with the city's spawn and finish points, the
// finish indicator), the city, every vehicle template, the driving controls and the services.
// This builder is the one place that wires the parts together.
#include <string>
#include <vector>

#include "content/city.h"
#include "content/menus.h"
#include "platform/scene.h"

namespace tv {

class VehsMonitor;
class spawner;
class finishIndicator;
class arrowIndicator;
class minimapGuide;

struct GameLevel {
    ShellScene shell;
    City city;
    VehsMonitor* run = nullptr;
    spawner* spawn = nullptr;
    finishIndicator* indicator = nullptr;
    arrowIndicator* arrowHider = nullptr;
    minimapGuide* guide = nullptr;
    std::vector<GameObject*> templates;  // by vehicle index
};

// The starting vehicle pool: small vehicles first (`divider` of them, the small spawn points'
// part), more small ones, then the heavy ones; the gallery's vehicles are not in it, they join
// as they are earned, and wherever they go in no heavy vehicle enters the small part.
struct StartingPool {
    std::vector<int> pool;
    int divider = 0;
    std::vector<int> galleryIndexes;  // rdmvehPlus: what each display vehicle brings in
};
StartingPool startingPool();

// Builds everything into an empty scene (installing physics, the toaster bridge and the local
// game service when the scene has none). Asserts `checkGameLevel` on what it built.
GameLevel buildGameLevel(Scene& scene);

// What the game relies on in a built level, each missing piece named (empty when whole): the
// shell's parts and every screen, the run's wiring and sounds, the spawner's points and
// references, the city's finish marker, locator, hazards, props layer and menu points, and
// every vehicle template's parts.
std::vector<std::string> checkGameLevel(const GameLevel& level);

}  // namespace tv
