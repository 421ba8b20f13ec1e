#pragma once
// The run's view of the shell around it: what the run controller and the spawner take from
// the shell, tell it and open in it. The shell implements each piece (GameMonitor the level's
// tables, the progress and the menus; CameraMonitor the view; minimapCamera the map), so the
// run includes nothing of the shell. Component interfaces, so the run keeps handles that know
// when the shell has gone.
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

class GPGAchievmentsAndLeaderBoards;
class androidToast;

class RunShell : public Component {
  public:
    // The level's vehicle templates (by vehicle index) and its spawn and finish point tables,
    // taken once by the spawner: the shell keeps none of them after.
    struct LevelTables {
        std::vector<Ref<GameObject>> vehicles;
        std::vector<int> spawnPoints, finishPoints;
    };
    virtual LevelTables takeLevelTables() = 0;

    // The run the player chose: its spawn count and the vehicle pool, whose first
    // `poolDivider()` entries are the small vehicles.
    virtual int spawnCount() const = 0;
    virtual const std::vector<int>& vehiclePool() const = 0;
    virtual int poolDivider() const = 0;
    // A run starts: its vehicles go under `vehiclesParent` (cleared away when it ends); the
    // unlock notice and the lose screen's unlock lines start afresh.
    virtual void runStarting(GameObject* vehiclesParent) = 0;
    // The run controller has gone down: the shell takes back the arrow and the vehicles.
    virtual void runStopped() = 0;

    // The player's best vehicles in one run and best score, as the saves carry them.
    virtual int& bestVehicles() = 0;
    virtual int& bestScore() = 0;
    // A new best of vehicles reached a multiple of 25: the lose screen says spawns unlocked.
    virtual void noteSpawnsUnlocked() = 0;
    virtual void saveGarbage() = 0;
    virtual void checkAchievments() = 0;
    virtual GPGAchievmentsAndLeaderBoards* achievements() const = 0;
    virtual androidToast* toaster() const = 0;

    // Menus over the run.
    virtual void click() = 0;              // the button click sound
    virtual bool menuOverRun() const = 0;  // the pause or lose menu is up
    virtual void displayPause() = 0;
    // The lose screen's line saying why, then the screen itself.
    virtual void setLoseReason(const std::string& line) = 0;
    virtual void displayLoseMenu(int score, bool newHighScore, int cars) = 0;
    // The lose screen goes and the game display comes back for a replay of the last trip.
    virtual void backToRunForReplay() = 0;

  protected:
    RunShell() = default;
    RunShell(const RunShell&) = default;
};

// The camera's side the spawner drives.
class RunCamera : public Component {
  public:
    // Third person (false: top-down).
    virtual bool thirdPerson() const = 0;
    // True once after the player changed the camera mode.
    virtual bool takeModeChange() = 0;
    // After each trip's spawn: the vehicle index, its node, and whether it is heavy.
    virtual void CameraUpdate(int rdmveh, GameObject* newTarget, bool heavy) = 0;

  protected:
    RunCamera() = default;
    RunCamera(const RunCamera&) = default;
};

// The minimap, which follows the driven vehicle.
class RunMap : public Component {
  public:
    virtual void follow(GameObject* vehicle) = 0;

  protected:
    RunMap() = default;
    RunMap(const RunMap&) = default;
};

}  // namespace tv
