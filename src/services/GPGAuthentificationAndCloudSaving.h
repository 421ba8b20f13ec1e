#pragma once
// Sign-in to the game service at launch and the one cloud exchange per launch: load the cloud
// copy of the progress record, merge it with the local save, save the result everywhere.
#include <functional>
#include <memory>
#include <string>

#include "platform/game_service.h"
#include "services/MonoSingleton.h"
#include "services/PlayServiceError.h"
#include "services/garbage_codec.h"

namespace tv {

class GPGAuthentificationAndCloudSaving : public MonoSingleton<GPGAuthentificationAndCloudSaving> {
  public:
    static constexpr const char* kTypeName = "GPGAuthentificationAndCloudSaving";

    // The activated client; kept once the first authenticate() has set it up.
    static inline std::weak_ptr<gs::GameServiceClient> platform;

    Ref<Component> gameMonitor;  // the shell, a ProgressKeeper (services/progress.h)
    std::string cloudSaveName;
    gs::DataSource dataSource = gs::DataSource::ReadCacheOrNetwork;
    int hasAccess = 0;  // 0 undecided, 1 signed in at the last cloud request, 2 not signed in
    bool loaded = false;
    bool once = true;

    // Cloud saves wait until the cloud copy has been merged, or the slot was found empty, so
    // a better cloud copy is never replaced by local progress. A save that finds the exchange
    // failed starts it again.
    bool cloudSettled = false;
    int loadsInFlight = 0;
    bool merging = false;       // inside CompareCloudLocal
    bool heldBackSave = false;  // a cloud save waits for the exchange

    void Awake() override;
    void Update() override;

    void authenticate();
    void OpenCloudSave(gs::OpenCallback callback,
                       std::function<void(PlayServiceError)> errorCallback = {});
    void resolveConflict(gs::ConflictResolver& resolver, const gs::SavedGameMetadata& original,
                         const gs::Bytes& originalData, const gs::SavedGameMetadata& unmerged,
                         const gs::Bytes& unmergedData);
    void CompareCloudLocal(const garbage& cloudData);

    // The scene's active client, or null.
    gs::GameServiceClient* client() const;
    bool signedIn() const;

    // Called by the cloud-save manager when a load of the exchange ends without a record to
    // merge. `nothingToKeep`: the slot holds nothing better than the local progress (never
    // written, or damaged the same way twice), so cloud saves may go ahead.
    void exchangeEndedWithoutMerge(bool nothingToKeep);

    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
