// Progress that outlives a launch: the local save file, the markers it opens and the reports
// made after every load.
#include <algorithm>
#include <string>

#include "platform/log.h"
#include "platform/platform.h"
#include "services/CloudSaveManager.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/androidToast.h"
#include "shell/GameMonitor.h"
#include "shell/saveSystem.h"

namespace tv {

namespace {

constexpr int kFirstDivider = 21;
constexpr int kMarkerPairs = 11;
constexpr int kVehiclesPerPage = 25;

constexpr const char* kCannotSave = "Progress cannot be saved";

// Once a frame at most: one evaluation can save many times.
void tellCannotSave(GameMonitor& gm) {
    const auto frame = gm.scene().time().frameCount;
    if (gm.cannotSaveToldFrame == frame) return;
    gm.cannotSaveToldFrame = frame;
    if (auto* toast = gm.androidToaster.get()) toast->showToastOnUiThread(kCannotSave);
}

// Keeps whichever of the stored and the shell's values is better.
void mergeStored(GameMonitor& gm, const garbage& rec) {
    gm.highScore = std::max(gm.highScore, rec.highScore);
    gm.maxVehReached = std::max(gm.maxVehReached, rec.maxVehs);
    if (rec.rdmvehUpdated->size() > gm.rdmveh.size()) {
        gm.rdmveh.assign(rec.rdmvehUpdated->begin(), rec.rdmvehUpdated->end());
        gm.theDevider = rec.theDeviderUpdated;
    }
}

// A save came before the local record was applied (the player was signed in at creation and
// the exchange has not finished), or while the file could not be read: take in the stored
// progress first, keeping whichever value is better, so the save cannot overwrite the file
// with the scene's values. False while the file still cannot be read.
bool takeInStoredProgress(GameMonitor& gm) {
    gm.localProgressApplied = true;
    saveSystem::LoadOutcome outcome{};
    auto rec = saveSystem::loadData(gm.platform().dataDir, &outcome);
    gm.saveFileUnreadable = outcome == saveSystem::LoadOutcome::Unreadable;
    if (gm.saveFileUnreadable) return false;
    if (!rec) {
        if (gm.theDevider == 0) gm.theDevider = kFirstDivider;
        return true;
    }
    mergeStored(gm, *rec);
    return true;
}

}  // namespace

garbage GameMonitor::progressRecord() const {
    return garbageFrom(*this);
}

void GameMonitor::setProgress(const garbage& record) {
    highScore = record.highScore;
    maxVehReached = record.maxVehs;
    if (record.rdmvehUpdated)
        rdmveh.assign(record.rdmvehUpdated->begin(), record.rdmvehUpdated->end());
    theDevider = record.theDeviderUpdated;
}

GPGAuthentificationAndCloudSaving* GameMonitor::signInService() const {
    return GPGCS.get();
}

androidToast* GameMonitor::toaster() const {
    return androidToaster.get();
}

void GameMonitor::saveGarbage() {
    // A file that exists and cannot be read is never replaced: it may hold more than memory.
    const bool mayWrite =
        (localProgressApplied && !saveFileUnreadable) || takeInStoredProgress(*this);
    if (!mayWrite) {
        Log::error("save: " + saveSystem::savePath(platform().dataDir).string() +
                   " exists but cannot be read; it is left as it is and progress stays in "
                   "memory until a save can read it");
        tellCannotSave(*this);
    } else if (!saveSystem::saveData(*this)) {
        tellCannotSave(*this);
    }
    auto* signIn = GPGCS.get();
    if (signIn && signIn->hasAccess == 1) CloudSaveManager::Instance(scene())->SaveToCloud(*this);
}

void GameMonitor::loadGarbage() {
    localProgressApplied = true;
    saveSystem::LoadOutcome outcome{};
    auto rec = saveSystem::loadData(platform().dataDir, &outcome);
    saveFileUnreadable = outcome == saveSystem::LoadOutcome::Unreadable;
    if (rec) {
        maxVehReached = rec->maxVehs;
        highScore = rec->highScore;
        rdmveh.assign(rec->rdmvehUpdated->begin(), rec->rdmvehUpdated->end());
        theDevider = rec->theDeviderUpdated;
        return;
    }
    if (saveFileUnreadable) {
        // Play on with the scene's values; the first save tries the file again.
        if (theDevider == 0) theDevider = kFirstDivider;
        tellCannotSave(*this);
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
