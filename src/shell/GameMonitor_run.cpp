// The shell as the run sees it (gameplay/run_shell.h).
#include "shell/GameMonitor.h"

namespace tv {

// Hands the tables over by moving them, so a second call returns empty ones unless they are filled
// again. A moved-from vector has no guaranteed content, hence the explicit clears.
RunShell::LevelTables GameMonitor::takeLevelTables() {
    LevelTables t{std::move(vehicles), std::move(totalSpawners), std::move(totalFinishers)};
    vehicles.clear();
    totalSpawners.clear();
    totalFinishers.clear();
    return t;
}

// Drops what the previous run left behind: checker and noteSpawnsUnlocked set these flags, and
// they must start false for the new run.
void GameMonitor::runStarting(GameObject* parent) {
    vehiclesParent = parent;
    if (GameObject* notif = achievementNotif.get()) notif->SetActive(false);
    updateLoseAchievements = false;
    updateLoseSpawnAchiement = false;
}

GPGAchievmentsAndLeaderBoards* GameMonitor::achievements() const {
    return GPGANL.get();
}

// Looks at the menu's own active flag, not its parents'; a missing menu counts as closed.
bool GameMonitor::menuOverRun() const {
    const GameObject* second = secondMenu.get();
    return second && second->activeSelf();
}

void GameMonitor::setLoseReason(const std::string& line) {
    if (Text* why = loseReason.get()) why->text = line;
}

void GameMonitor::backToRunForReplay() {
    if (GameObject* m = secondMenu.get()) m->SetActive(false);
    if (GameObject* m = loseMenu.get()) m->SetActive(false);
    if (GameObject* m = gameUI.get()) m->SetActive(true);
}

}  // namespace tv
