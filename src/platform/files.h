#pragma once
// File helpers: whole-file reads and crash-safe replacement.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tv::files {

using Bytes = std::vector<std::uint8_t>;

// Reads a whole file; nullopt when it does not exist or cannot be read (err says which).
std::optional<Bytes> readAll(const std::filesystem::path& path, std::string* err = nullptr,
                             std::size_t maxBytes = 64u << 20);
std::optional<std::string> readText(const std::filesystem::path& path, std::string* err = nullptr,
                                    std::size_t maxBytes = 64u << 20);

// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so readers only ever see the old or the new content. On failure the old file is untouched.
bool writeAtomic(const std::filesystem::path& path, const void* data, std::size_t size,
                 std::string* err = nullptr);
inline bool writeAtomic(const std::filesystem::path& path, const Bytes& b, std::string* err = nullptr) {
    return writeAtomic(path, b.data(), b.size(), err);
}
inline bool writeAtomic(const std::filesystem::path& path, const std::string& s,
                        std::string* err = nullptr) {
    return writeAtomic(path, s.data(), s.size(), err);
}

// Moves a damaged file aside as `<name>.bad` (replacing an older one). Returns the new path.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);

// Fault injection for tests: when set, called before every atomic write; a non-empty
// return fails the write with that reason (e.g. "No space left on device").
using WriteFault = std::function<std::string(const std::filesystem::path&)>;
void setWriteFault(WriteFault fault);

}  // namespace tv::files
