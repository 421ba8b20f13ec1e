/*
 * Carries the progress record to and from one saved-game slot through chains of asynchronous
 * client calls. A save opens the slot, then encodes the record captured at the request and commits
 * it; a load opens the slot, reads and decodes its bytes, and leaves the result in dataG with
 * CanLoadNow set. Both paths consult state kept by the sign-in component, so a save asked for
 * before the cloud copy is settled is held back and may start a load instead. Callbacks reach the
 * manager through a Ref and do nothing when it resolves to null.
 */
#include "services/CloudSaveManager.h"

#include <chrono>
#include <ctime>

#include "platform/log.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/progress.h"

namespace tv {

gs::Bytes garbageFormatter::serialize(const garbage& record) const {
    gs::Bytes bytes = encodeGarbage(record);
    // Doubling from 256 picks the buffer size: a 300-byte record is padded with zeros to 512,
    // while one of exactly 256 bytes gets no padding. The padding is stored too, so decodeGarbage
    // is later handed those trailing zeros.
    std::size_t capacity = kInitialCapacity;
    while (capacity < bytes.size()) capacity *= 2;
    bytes.resize(capacity, 0);
    return bytes;
}

std::optional<garbage> garbageFormatter::deserialize(const gs::Bytes& data,
                                                     std::string* reason) const {
    auto record = decodeGarbage(data, reason);
    // A record without its vehicle pool is rejected even though it decoded, so a caller that
    // receives a value can rely on rdmvehUpdated being set.
    if (record && !record->rdmvehUpdated) {
        if (reason) *reason = "the vehicle pool is null";
        return std::nullopt;
    }
    return record;
}

void CloudSaveManager::Start() {
    formatter.emplace();
}

GPGAuthentificationAndCloudSaving* CloudSaveManager::signIn() {
    return GPGAuthentificationAndCloudSaving::Instance(scene());
}

void CloudSaveManager::SaveToCloud(ProgressKeeper& progress,
                                   std::function<void(PlayServiceError)> errorCallback) {
    auto* s = signIn();
    if (!s->cloudSettled) {
        // Until the cloud copy is merged, local progress must not replace it. A save that
        // finds no exchange under way starts one; the merge then saves everywhere.
        s->heldBackSave = true;
        if (s->loadsInFlight == 0 && !s->merging && !CanLoadNow && !s->loaded) {
            Log::info("cloud save held back: loading the cloud copy first");
            LoadFromCloud();
        }
        return;
    }
    // The record is taken now and copied into the callback, so the commit writes the progress as
    // it was at this call, even if play goes on while the slot opens.
    garbage record = progress.progressRecord();
    Ref<CloudSaveManager> self(this);
    s->OpenCloudSave(
        [self, record](gs::RequestStatus status, const gs::SavedGameMetadata& meta) {
            if (auto* m = self.get()) m->OnSaveResponse(status, meta, record);
        },
        std::move(errorCallback));
}

void CloudSaveManager::LoadFromCloud(std::function<void(PlayServiceError)> errorCallback) {
    auto* s = signIn();
    // Counted before the request goes out, because the matching decrement sits in the completions:
    // in OnLoadResponse when the slot does not open, otherwise in LoadCallback.
    if (s->signedIn()) ++s->loadsInFlight;
    Ref<CloudSaveManager> self(this);
    s->OpenCloudSave(
        [self](gs::RequestStatus status, const gs::SavedGameMetadata& meta) {
            if (auto* m = self.get()) m->OnLoadResponse(status, meta);
        },
        std::move(errorCallback));
}

gs::Bytes CloudSaveManager::SerializeState(const garbage& data) {
    // Created on demand, so encoding also works when it is asked for before Start has run.
    if (!formatter) formatter.emplace();
    return formatter->serialize(data);
}

std::optional<garbage> CloudSaveManager::DeserializeState(const gs::Bytes& data) {
    if (!formatter) formatter.emplace();
    std::string reason;
    auto record = formatter->deserialize(data, &reason);
    // An empty slot is a player's first sign-in, not a fault.
    if (!record && data.empty())
        Log::info("cloud load: the slot is empty");
    else if (!record)
        Log::warning("cloud load: the slot holds no progress record (" + reason + ")");
    // The merge copies the larger records into the shell and the save.
    if (record) boundRecord(*record, "cloud load");
    return record;
}

std::string CloudSaveManager::describeSave() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("Last save : ") + text;
}

void CloudSaveManager::OnSaveResponse(gs::RequestStatus status, const gs::SavedGameMetadata& meta,
                                      const garbage& record) {
    // The client is looked up afresh because it may have gone while the slot was opening. In that
    // case the handlers get InternalError, since the status passed in could still say Success.
    auto* client = signIn()->client();
    if (status != gs::RequestStatus::Success || !client) {
        OnSave.invoke(client ? status : gs::RequestStatus::InternalError);
        return;
    }
    gs::Bytes payload = SerializeState(record);
    auto update =
        gs::SavedGameMetadataUpdate::Builder().WithUpdatedDescription(describeSave()).Build();
    Ref<CloudSaveManager> self(this);
    client->CommitUpdate(meta, update, payload,
                         [self](gs::RequestStatus st, const gs::SavedGameMetadata& m) {
                             if (auto* mgr = self.get()) mgr->SaveCallback(st, m);
                         });
}

void CloudSaveManager::SaveCallback(gs::RequestStatus status, const gs::SavedGameMetadata& meta) {
    OnSave.invoke(status);
}

void CloudSaveManager::OnLoadResponse(gs::RequestStatus status, const gs::SavedGameMetadata& meta) {
    auto* client = signIn()->client();
    if (status == gs::RequestStatus::Success && client) {
        Ref<CloudSaveManager> self(this);
        // OnLoad is not raised on this branch and the load stays counted; LoadCallback finishes
        // both once the bytes arrive.
        client->ReadBinaryData(meta, [self](gs::RequestStatus st, const gs::Bytes& data) {
            if (auto* m = self.get()) m->LoadCallback(st, data);
        });
        return;
    }
    auto* s = signIn();
    s->loadsInFlight = std::max(0, s->loadsInFlight - 1);
    Log::warning(std::string("cloud load: the slot did not open (") + gs::statusName(status) + ")");
    OnLoad.invoke(status);
    s->exchangeEndedWithoutMerge(false);
}

void CloudSaveManager::LoadCallback(gs::RequestStatus status, const gs::Bytes& data) {
    auto* s = signIn();
    s->loadsInFlight = std::max(0, s->loadsInFlight - 1);
    auto record = DeserializeState(data);
    if (!record) {
        // A slot never written holds nothing better than the local progress; nor does one
        // that reads back damaged in the same way a second time. Anything else may be a
        // transient fault, and the next save tries again.
        const bool read = status == gs::RequestStatus::Success;
        // This comparison has to come before lastDamaged_ is overwritten below, or a damaged
        // payload would match itself on its first read. Damage A then A again gives true on the
        // second read; A then B gives false, and B becomes the one to compare with next.
        const bool damagedAgain = read && !data.empty() && lastDamaged_ && *lastDamaged_ == data;
        if (damagedAgain)
            Log::warning("cloud load: the cloud copy stays damaged; local progress replaces it");
        if (read && !data.empty()) lastDamaged_ = data;
        s->exchangeEndedWithoutMerge(read && (data.empty() || damagedAgain));
        return;
    }
    // The record is in place before the flag is set and the handlers run, so whoever reacts to
    // either finds the new data in dataG.
    dataG = std::move(*record);
    CanLoadNow = true;
    OnLoad.invoke(status);
}

}  // namespace tv
