// Progress that outlives a launch: the local save file, the markers it opens and the reports
// made after every load.
#include <algorithm>
#include <string>

#include "platform/log.h"
#include "platform/platform.h"
#include "services/CloudSaveManager.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "shell/GameMonitor.h"
#include "shell/saveSystem.h"

namespace tv {

namespace {

constexpr int kFirstDivider = 21;
constexpr int kMarkerPairs = 11;
constexpr int kVehiclesPerPage = 25;

// A save came before the local record was applied (the player was signed in at creation and
// the exchange has not finished): take in the stored progress first, keeping whichever value
// is better, so the save cannot overwrite the file with the scene's values.
void takeInStoredProgress(GameMonitor& gm) {
    gm.localProgressApplied = true;
    auto rec = saveSystem::loadData(gm.platform().dataDir);
    if (!rec) {
        if (gm.theDevider == 0) gm.theDevider = kFirstDivider;
        return;
    }
    gm.highScore = std::max(gm.highScore, rec->highScore);
    gm.maxVehReached = std::max(gm.maxVehReached, rec->maxVehs);
    if (rec->rdmvehUpdated->size() > gm.rdmveh.size()) {
        gm.rdmveh.assign(rec->rdmvehUpdated->begin(), rec->rdmvehUpdated->end());
        gm.theDevider = rec->theDeviderUpdated;
    }
}

}  // namespace

void GameMonitor::saveGarbage() {
    if (!localProgressApplied) takeInStoredProgress(*this);
    saveSystem::saveData(*this);
    auto* signIn = GPGCS.get();
    if (signIn && signIn->hasAccess == 1) CloudSaveManager::Instance(scene())->SaveToCloud(*this);
}

void GameMonitor::loadGarbage() {
    localProgressApplied = true;
    saveSystem::LoadOutcome outcome{};
    auto rec = saveSystem::loadData(platform().dataDir, &outcome);
    if (rec) {
        maxVehReached = rec->maxVehs;
        highScore = rec->highScore;
        // No run ends below zero; a damaged record that does would lock even the first page.
        if (maxVehReached < 0 || highScore < 0) {
            Log::warning("save: negative records (best score " + std::to_string(highScore) +
                         ", vehicles " + std::to_string(maxVehReached) + ") read as 0");
            maxVehReached = std::max(maxVehReached, 0);
            highScore = std::max(highScore, 0);
        }
        rdmveh.assign(rec->rdmvehUpdated->begin(), rec->rdmvehUpdated->end());
        theDevider = rec->theDeviderUpdated;
        return;
    }
    if (theDevider == 0) {
        theDevider = kFirstDivider;
        saveGarbage();
    } else if (outcome == saveSystem::LoadOutcome::Damaged) {
        // The damaged file is set aside; leave a usable one in its place.
        saveGarbage();
    }
}

void GameMonitor::toDoAfterLoadingData() {
    for (auto& h : hintText)
        if (auto* label = h.get()) label->text = "beat\n previous\n score";
    unlockText();
    checkAchievments();
    if (auto* reporter = GPGANL.get()) {
        reporter->updateLeaderBoards(0, highScore);
        reporter->updateLeaderBoards(1, maxVehReached);
    }
}

void GameMonitor::unlockText() {
    for (int k = 0; k < kMarkerPairs; ++k) {
        if (maxVehReached < kVehiclesPerPage * (k + 1)) continue;
        // Markers only ever open; a smaller value later leaves them as they are.
        if (k < static_cast<int>(lockedText.size()))
            if (auto* go = lockedText[k].get()) go->SetActive(false);
        if (k < static_cast<int>(unlockedText.size()))
            if (auto* go = unlockedText[k].get()) go->SetActive(true);
    }
}

}  // namespace tv
