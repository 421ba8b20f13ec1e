#pragma once
// The local save file "<data dir>/Tarvock.garbage": one progress record in MS-NRBF.
#include <filesystem>
#include <optional>
#include <string>

#include "services/garbage_codec.h"

namespace tv {

class GameMonitor;

// A record always comes from the shell's four progress values.
garbage garbageFrom(const GameMonitor& gameMonitor);

struct saveSystem {
    static constexpr const char* kFileName = "Tarvock.garbage";
    static constexpr const char* kDamagedName = "Tarvock.garbage.bad";

    static std::filesystem::path savePath(const std::filesystem::path& dataDir);

    // Replaces the file atomically. On failure the old file stays, the reason goes to the
    // debug log and false comes back; the progress in memory is untouched.
    static bool saveData(const GameMonitor& gameMonitor);
    static bool saveData(const garbage& record, const std::filesystem::path& dataDir);

    // Largest vehicle count a record may carry: runs go on past their spawn count (300 at
    // most) in the recycling phase, but no run comes near this, and sums with it cannot
    // overflow.
    static constexpr int kMaxVehicleCount = tv::kMaxVehicleCount;
    // Records from outside (this file, a cloud slot) are bounded on reading: a negative value
    // or a count above kMaxVehicleCount is logged (naming `source`) and clamped.
    static void boundRecord(garbage& record, const std::string& source);

    enum class LoadOutcome { Loaded, NoFile, Unreadable, Damaged };
    // The stored record, or nothing. A file that exists but is not a usable record (including
    // one with a null pool) is moved aside as "Tarvock.garbage.bad". A file that exists but
    // cannot be read (permission, I/O error, not a regular file) is Unreadable and left alone.
    static std::optional<garbage> loadData(const std::filesystem::path& dataDir,
                                           LoadOutcome* outcome = nullptr);
};

}  // namespace tv
