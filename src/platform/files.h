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

// Reads a whole regular file; nullopt when it does not exist or cannot be read (err says
// which, and *missing tells the first from the second). Never blocks: a FIFO, a device or
// a folder in a file's place is refused at once.
std::optional<Bytes> readAll(const std::filesystem::path& path, std::string* err = nullptr,
                             std::size_t maxBytes = 64u << 20, bool* missing = nullptr);
std::optional<std::string> readText(const std::filesystem::path& path, std::string* err = nullptr,
                                    std::size_t maxBytes = 64u << 20, bool* missing = nullptr);

// Writes to a fresh temporary file beside `path` (a unique name, created exclusively, so a
// planted link is never followed), flushes it to disk and renames it over `path`: readers
// only ever see the old or the new content. On failure the old file is untouched.
bool writeAtomic(const std::filesystem::path& path, const void* data, std::size_t size,
                 std::string* err = nullptr);
inline bool writeAtomic(const std::filesystem::path& path, const Bytes& b,
                        std::string* err = nullptr) {
    return writeAtomic(path, b.data(), b.size(), err);
}
inline bool writeAtomic(const std::filesystem::path& path, const std::string& s,
                        std::string* err = nullptr) {
    return writeAtomic(path, s.data(), s.size(), err);
}

// How many damaged copies of one file are kept: "<name>.bad" (the newest), "<name>.bad.1", ...
inline constexpr int kDamagedCopies = 3;
// Moves a damaged file aside as `<name>.bad`; older copies move one place down and the
// oldest beyond kDamagedCopies is dropped. Returns the new path.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);

// A game that plays without saving: every write into `dir` (and below) fails with that
// reason, and nothing in the folder changes. Several folders add up; an empty path lifts all.
void disableWritesUnder(const std::filesystem::path& dir);
bool writesDisabledFor(const std::filesystem::path& path);

// Fault injection for tests, per folder: a fault set for `dir` is called before every atomic
// write into it (and below); a non-empty return fails the write with that reason (e.g. "No
// space left on device"). Each game has its own data folder, so two games in one process (two
// scenes) never meet each other's fault. A null fault lifts the folder's.
using WriteFault = std::function<std::string(const std::filesystem::path&)>;
void setWriteFault(const std::filesystem::path& dir, WriteFault fault);

// One game per data folder: an exclusive lock on "<dir>/tarvock.lock", held while this lives
// (and released by the system when the process ends, however it ends).
class FolderLock {
  public:
    enum class Outcome { Held, Busy, Failed };
    static constexpr const char* kFileName = "tarvock.lock";
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // err: why the lock could not be taken (another game has it, or a system error).
    Outcome acquire(const std::filesystem::path& dir, std::string* err = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace tv::files
