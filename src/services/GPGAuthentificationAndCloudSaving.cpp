/*
 * Runs the launch-time cloud exchange as a small state machine polled from Update. Awake starts
 * the sign-in; the first frame that finds the client authenticated asks CloudSaveManager for the
 * cloud copy, and a later frame that sees CanLoadNow merges it through CompareCloudLocal. The
 * merge sets loaded, which makes the following Update finish the load and save the result. A load
 * that ends without a record comes in through exchangeEndedWithoutMerge instead. The flags
 * cloudSettled and heldBackSave carry the outcome of the exchange for cloud saves.
 */
#include "services/GPGAuthentificationAndCloudSaving.h"

#include <algorithm>
#include <cctype>

#include "platform/log.h"
#include "services/CloudSaveManager.h"
#include "services/androidToast.h"
#include "services/progress.h"

namespace tv {

namespace {

// True for an empty string as well, since all_of holds on an empty range. The lambda takes
// unsigned char because isspace is undefined for negative char values.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void GPGAuthentificationAndCloudSaving::OnCloned(const CloneMap& m) {
    m.fix(gameMonitor);
}

void GPGAuthentificationAndCloudSaving::Awake() {
    hasAccess = 0;
    loaded = false;
    once = true;
    authenticate();
}

gs::GameServiceClient* GPGAuthentificationAndCloudSaving::client() const {
    return gs::GameServices::active(scene());
}

bool GPGAuthentificationAndCloudSaving::signedIn() const {
    auto* c = client();
    return c && c->IsAuthenticated();
}

void GPGAuthentificationAndCloudSaving::authenticate() {
    // The weak pointer is static, so a client that is still alive is used again whichever instance
    // asks; only when it was never set or has expired is a new one configured and activated.
    auto p = platform.lock();
    if (!p) {
        auto config = gs::ClientConfiguration::Builder().EnableSavedGames().Build();
        gs::GameServices::InitializeInstance(scene(), config);
        gs::GameServices::DebugLogEnabled(scene(), true);
        p = gs::GameServices::Activate(scene());
        platform = p;
    }
    if (!p) {
        Log::error("sign-in: no game service client");
        return;
    }
    p->Authenticate([](bool success) { Log::info(success ? "stuck 100" : "stuck 200"); });
}

void GPGAuthentificationAndCloudSaving::Update() {
    // Stands before the merge step below, so a merge made in this frame is acted on in the next
    // one.
    if (loaded) {
        if (auto* gm = progressOf(gameMonitor)) {
            gm->toDoAfterLoadingData();
            gm->saveGarbage();
        }
        loaded = false;
    }
    auto* manager = CloudSaveManager::Instance(scene());
    if (manager->CanLoadNow) {
        CompareCloudLocal(manager->dataG);
        manager->CanLoadNow = false;
    }
    // The sign-in result arrives at some later time, so it is polled here; clearing once lets only
    // the first signed-in frame after Awake start the load.
    if (signedIn() && once) {
        once = false;
        if (auto* gm = progressOf(gameMonitor))
            if (auto* toaster = gm->toaster()) toaster->showToastOnUiThread("Syncing with Cloud");
        manager->LoadFromCloud();
    }
}

void GPGAuthentificationAndCloudSaving::OpenCloudSave(
    gs::OpenCallback callback, std::function<void(PlayServiceError)> errorCallback) {
    // Problems are gathered before the callback runs, so one call reports them together: signed
    // out with a blank name gives 2 | 8 = 10.
    const bool in = signedIn();
    PlayServiceError problems = PlayServiceError::None;
    if (!in) problems |= PlayServiceError::NotAuthenticated;
    if (blank(cloudSaveName)) problems |= PlayServiceError::CloudSaveNameNotSet;
    if (errorCallback && problems != PlayServiceError::None) errorCallback(problems);

    if (in) {
        hasAccess = 1;
        loaded = false;
        // The conflict callback may run after this component is destroyed, so it holds a handle
        // instead of a bare this. With the target gone it picks the unmerged version, the same
        // choice resolveConflict makes.
        Ref<GPGAuthentificationAndCloudSaving> self(this);
        client()->OpenWithManualConflictResolution(
            cloudSaveName, dataSource, true,
            [self](gs::ConflictResolver& resolver, const gs::SavedGameMetadata& original,
                   const gs::Bytes& originalData, const gs::SavedGameMetadata& unmerged,
                   const gs::Bytes& unmergedData) {
                if (auto* s = self.get())
                    s->resolveConflict(resolver, original, originalData, unmerged, unmergedData);
                else
                    resolver.ChooseMetadata(unmerged);
            },
            std::move(callback));
    } else {
        loaded = false;
        hasAccess = 2;
    }
}

void GPGAuthentificationAndCloudSaving::resolveConflict(gs::ConflictResolver& resolver,
                                                        const gs::SavedGameMetadata& original,
                                                        const gs::Bytes& originalData,
                                                        const gs::SavedGameMetadata& unmerged,
                                                        const gs::Bytes& unmergedData) {
    resolver.ChooseMetadata(unmerged);
}

void GPGAuthentificationAndCloudSaving::CompareCloudLocal(const garbage& cloudData) {
    ProgressKeeper* gm = progressOf(gameMonitor);
    if (!gm) {
        Log::warning("cloud merge: no shell to merge into");
        return;
    }
    // Raised just around loadGarbage, so that code reached from it can tell a load inside the
    // merge from an ordinary one.
    merging = true;
    gm->loadGarbage();
    merging = false;
    // The larger of each: best score, vehicle count, and the pool with its divider.
    garbage merged = gm->progressRecord();
    if (cloudData.highScore > merged.highScore) merged.highScore = cloudData.highScore;
    if (cloudData.maxVehs > merged.maxVehs) merged.maxVehs = cloudData.maxVehs;
    // A missing pool counts as size 0. The comparison below is strict, so equal sizes keep the
    // local pool; a cloud pool of 12 against a local 10 wins and brings its own divider, because
    // the two values must come from the same side.
    const std::size_t pool = merged.rdmvehUpdated ? merged.rdmvehUpdated->size() : 0;
    if (cloudData.rdmvehUpdated && cloudData.rdmvehUpdated->size() > pool) {
        merged.rdmvehUpdated = cloudData.rdmvehUpdated;
        merged.theDeviderUpdated = cloudData.theDeviderUpdated;
    }
    gm->setProgress(merged);
    cloudSettled = true;
    heldBackSave = false;  // the next frame saves the merged progress everywhere
    loaded = true;
}

void GPGAuthentificationAndCloudSaving::exchangeEndedWithoutMerge(bool nothingToKeep) {
    ProgressKeeper* gm = progressOf(gameMonitor);
    // Signed in at the shell's creation, the shell left the local save to the exchange.
    if (gm && !gm->localProgressLoaded()) {
        gm->loadGarbage();
        gm->toDoAfterLoadingData();
    }
    // After a failed exchange cloudSettled stays false, and a held-back save keeps waiting.
    if (!nothingToKeep) return;
    cloudSettled = true;
    // The flag drops before the save starts, so SaveToCloud sees the wait as over. Without a shell
    // there is nothing to save and the flag stays up.
    if (heldBackSave && gm) {
        heldBackSave = false;
        CloudSaveManager::Instance(scene())->SaveToCloud(*gm);
    }
}

}  // namespace tv
