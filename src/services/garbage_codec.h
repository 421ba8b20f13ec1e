#pragma once
// The progress record `garbage` and its MS-NRBF encoding (the local save file and the cloud
// slot carry the same bytes).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct garbage {
    int32_t highScore = 0;
    int32_t maxVehs = 0;
    std::optional<std::vector<int32_t>> rdmvehUpdated;  // nullopt: a null array
    int32_t theDeviderUpdated = 0;

    bool operator==(const garbage&) const = default;
};

// The library (code module) name our writer puts into the record. Readers accept any name.
inline constexpr std::string_view kGarbageLibraryName =
    "Tarvock, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// One serialised object: header, library, class `garbage` with typed members, the pool as an
// Int32 array behind a member reference (or a null member), end of message.
std::vector<uint8_t> encodeGarbage(const garbage& record,
                                   std::string_view libraryName = kGarbageLibraryName);

// The largest vehicle count a record may carry.
inline constexpr int kMaxVehicleCount = 100000;

// Records from outside (a save file, a cloud slot) are bounded on reading: a negative value or
// a count above kMaxVehicleCount is logged (naming `source`) and clamped.
void boundRecord(garbage& record, const std::string& source);

// Decodes exactly that shape (any library name; bytes after the end record are ignored).
// Anything else yields nullopt and, when reason is given, a description of what is wrong.
std::optional<garbage> decodeGarbage(std::span<const uint8_t> bytes, std::string* reason = nullptr);

}  // namespace tv
