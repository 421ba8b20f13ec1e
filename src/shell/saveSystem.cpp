/*
 * Builds progress records from the monitor's values and carries them to and from disk. Saving
 * encodes a record and hands it to an atomic write. Loading reads, decodes, checks the pool and
 * then bounds the values, so a caller gets a record only after all four steps. Failures are logged
 * and reported through the return value or the outcome.
 */
#include "shell/saveSystem.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "shell/GameMonitor.h"

namespace tv {

garbage garbageFrom(const GameMonitor& gm) {
    garbage g;
    g.highScore = gm.highScore;
    g.maxVehs = gm.maxVehReached;
    // Assigning a vector, even an empty one, makes the pool non-null, which loadData demands of a
    // stored record.
    g.rdmvehUpdated = std::vector<int32_t>(gm.rdmveh.begin(), gm.rdmveh.end());
    g.theDeviderUpdated = gm.theDevider;
    return g;
}

std::filesystem::path saveSystem::savePath(const std::filesystem::path& dataDir) {
    return dataDir / kFileName;
}

bool saveSystem::saveData(const GameMonitor& gameMonitor) {
    return saveData(garbageFrom(gameMonitor), gameMonitor.platform().dataDir);
}

bool saveSystem::saveData(const garbage& record, const std::filesystem::path& dataDir) {
    const auto path = savePath(dataDir);
    std::string err;
    if (!files::writeAtomic(path, encodeGarbage(record), &err)) {
        Log::error("save: cannot write " + path.string() + " (" + err +
                   "); progress stays in memory until the next save");
        return false;
    }
    return true;
}

void saveSystem::boundRecord(garbage& g, const std::string& source) {
    // The tv:: is needed: without it the name would find this member first and call itself
    // forever.
    tv::boundRecord(g, source);
}

std::optional<garbage> saveSystem::loadData(const std::filesystem::path& dataDir,
                                            LoadOutcome* outcome) {
    // The outcome pointer is optional, so each exit reports through this null check.
    auto set = [&](LoadOutcome o) {
        if (outcome) *outcome = o;
    };
    const auto path = savePath(dataDir);
    std::string err;
    bool missing = false;
    auto bytes = files::readAll(path, &err, 64u << 20, &missing);
    // Tested before the general failure, because an absent file also yields no bytes and would
    // otherwise be reported as Unreadable.
    if (!bytes && missing) {
        Log::info("no save file found");
        set(LoadOutcome::NoFile);
        return std::nullopt;
    }
    if (!bytes) {
        // Not damage: the file may be fine once it can be read again, so it stays where it is.
        Log::error("save: cannot read " + path.string() + ": " + err);
        set(LoadOutcome::Unreadable);
        return std::nullopt;
    }
    std::string reason;
    auto record = decodeGarbage(*bytes, &reason);
    // A record can decode and still lack its pool. Dropping it here sends it down the same path as
    // undecodable bytes, with its own reason.
    if (record && !record->rdmvehUpdated) {
        record.reset();
        reason = "the vehicle pool is null";
    }
    if (!record) {
        // Moved before logging because the message tells whether the move worked. The outcome is
        // Damaged either way.
        auto aside = files::setAside(path);
        Log::error("save: " + path.string() + " is not a usable progress record (" + reason +
                   "); " +
                   (aside ? "moved aside as " + aside->filename().string()
                          : std::string("could not move it aside")));
        set(LoadOutcome::Damaged);
        return std::nullopt;
    }
    boundRecord(*record, "save");
    set(LoadOutcome::Loaded);
    return record;
}

}  // namespace tv
