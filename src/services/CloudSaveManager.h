#pragma once
// Moves the progress record between the game and one saved-game slot of the service.
#include <functional>
#include <optional>
#include <vector>

#include "platform/game_service.h"
#include "services/MonoSingleton.h"
#include "services/PlayServiceError.h"
#include "services/garbage_codec.h"

namespace tv {

class ProgressKeeper;
class GPGAuthentificationAndCloudSaving;

// A list of handlers raised together.
template <class... A>
class Event {
  public:
    void operator+=(std::function<void(A...)> h) { handlers_.push_back(std::move(h)); }
    void invoke(A... a) const {
        for (auto& h : handlers_) h(a...);
    }
    bool empty() const { return handlers_.empty(); }

  private:
    std::vector<std::function<void(A...)>> handlers_;
};

// Encodes and decodes the record; the encoder writes into a growing working buffer.
struct garbageFormatter {
    static constexpr std::size_t kInitialCapacity = 256;
    // The record followed by the zero bytes that fill the rest of the working buffer.
    gs::Bytes serialize(const garbage& record) const;
    std::optional<garbage> deserialize(const gs::Bytes& data, std::string* reason) const;
};

class CloudSaveManager : public MonoSingleton<CloudSaveManager> {
  public:
    static constexpr const char* kTypeName = "CloudSaveManager";

    Event<gs::RequestStatus> OnSave;
    Event<gs::RequestStatus> OnLoad;
    garbage dataG;
    bool CanLoadNow = false;
    std::optional<garbageFormatter> formatter;

    void Start() override;

    void SaveToCloud(ProgressKeeper& progress,
                     std::function<void(PlayServiceError)> errorCallback = {});
    void LoadFromCloud(std::function<void(PlayServiceError)> errorCallback = {});
    gs::Bytes SerializeState(const garbage& data);
    std::optional<garbage> DeserializeState(const gs::Bytes& data);

    // Completions from the client; a save's record travels with its own request.
    void OnSaveResponse(gs::RequestStatus status, const gs::SavedGameMetadata& meta,
                        const garbage& record);
    void SaveCallback(gs::RequestStatus status, const gs::SavedGameMetadata& meta);
    void OnLoadResponse(gs::RequestStatus status, const gs::SavedGameMetadata& meta);
    void LoadCallback(gs::RequestStatus status, const gs::Bytes& data);

    // "Last save : " and the local date and time.
    static std::string describeSave();

  private:
    GPGAuthentificationAndCloudSaving* signIn();
    std::optional<gs::Bytes> lastDamaged_;  // the last undecodable payload read
};

}  // namespace tv
