/*
 * Reads whole files with a size cap and replaces them through a temporary that is flushed and then
 * renamed over the target. A write first asks the disabled folders, then the injected faults, and
 * only then touches the disk; both lists hold canonical paths and match whole path components.
 * After a successful write, leftovers of dead processes are swept. setAside shifts numbered copies
 * by renaming, and FolderLock holds a flock for as long as its descriptor stays open.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tv::files {
namespace {
std::vector<std::pair<std::filesystem::path, WriteFault>> g_faults;  // by folder
std::vector<std::filesystem::path> g_readOnlyDirs;
std::atomic<unsigned> g_tempCounter{0};

std::string sysErr(int e = errno) {
    return std::strerror(e);
}

const char* kindName(mode_t m) {
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
    if (S_ISDIR(m)) return "a folder";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

// "<name>.<pid>.<n>.tmp" beside the target.
std::string tempName(const std::filesystem::path& path, unsigned salt) {
    // The counter separates writes within one process and the pid separates processes; salt moves
    // the number on when a name is already taken.
    const auto n = g_tempCounter.fetch_add(1) + salt;
    return path.string() + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
}

// Temporaries left by a writer that died mid-save; only those of processes that are gone.
void removeStaleTemps(const std::filesystem::path& path) {
    std::error_code ec;
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string prefix = path.filename().string() + ".";
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must have something between the prefix and ".tmp". For target save.json,
        // "save.json.4711.3.tmp" leaves mid "4711.3" and so pid 4711.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string mid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const auto dot = mid.find('.');
        if (dot == std::string::npos || dot == 0) continue;
        long pid = 0;
        for (char c : mid.substr(0, dot)) {
            // Anything but digits, or a number grown too large, resets pid to 0, and the file is
            // then left alone.
            if (c < '0' || c > '9' || pid > 1L << 30) {
                pid = 0;
                break;
            }
            pid = pid * 10 + (c - '0');
        }
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and only tests for the process. EPERM means it exists under
        // another user, so only ESRCH lets the file go.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink(it->path().c_str());  // a link is removed itself, never its target
    }
}
}  // namespace

namespace {
// Compares component by component, so /data/a covers /data/a/x but not /data/ab.
bool under(const std::filesystem::path& dir, const std::filesystem::path& p) {
    return std::mismatch(dir.begin(), dir.end(), p.begin(), p.end()).first == dir.end();
}
}  // namespace

void setWriteFault(const std::filesystem::path& dir, WriteFault fault) {
    std::error_code ec;
    const auto d = std::filesystem::weakly_canonical(dir, ec);
    // Dropping the old entry first keeps at most one fault per folder; a null fault stops there.
    std::erase_if(g_faults, [&](const auto& f) { return f.first == d; });
    if (fault) g_faults.emplace_back(d, std::move(fault));
}
void disableWritesUnder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (dir.empty())
        g_readOnlyDirs.clear();
    else
        g_readOnlyDirs.push_back(std::filesystem::weakly_canonical(dir, ec));
}

bool writesDisabledFor(const std::filesystem::path& path) {
    if (g_readOnlyDirs.empty()) return false;
    std::error_code ec;
    // weakly_canonical resolves links and ".." in the part that exists, so a target not yet
    // created still matches its folder.
    const auto p = std::filesystem::weakly_canonical(path, ec);
    for (const auto& d : g_readOnlyDirs) {
        auto [end, at] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
        if (end == d.end()) return true;
    }
    return false;
}

std::optional<Bytes> readAll(const std::filesystem::path& path, std::string* err,
                             std::size_t maxBytes, bool* missing) {
    if (missing) *missing = false;
    // Non-blocking: opening a FIFO with no writer would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        if (missing) *missing = e == ENOENT;
        if (err) *err = sysErr(e);
        return std::nullopt;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the check holds for the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (err) *err = std::string("it is ") + kindName(st.st_mode);
        ::close(fd);
        return std::nullopt;
    }
    Bytes out;
    // The reported size is only a hint for the reserve; the loop enforces maxBytes on the bytes it
    // really gets, since a file can grow meanwhile.
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= maxBytes)
        out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = sysErr();
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            if (err) *err = "file larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readText(const std::filesystem::path& path, std::string* err,
                                    std::size_t maxBytes, bool* missing) {
    auto b = readAll(path, err, maxBytes, missing);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

bool writeAtomic(const std::filesystem::path& path, const void* data, std::size_t size,
                 std::string* err) {
    if (writesDisabledFor(path)) {
        if (err) *err = "this game does not save (--no-save)";
        return false;
    }
    if (!g_faults.empty()) {
        std::error_code ec;
        const auto p = std::filesystem::weakly_canonical(path, ec);
        // Each fault covering the path is asked in turn until one gives a reason; an empty answer
        // lets the write go on.
        for (const auto& [dir, fault] : g_faults) {
            if (!under(dir, p)) continue;
            std::string why = fault(path);
            if (!why.empty()) {
                if (err) *err = why;
                return false;
            }
        }
    }
    std::error_code ec;
    // A failure here is not reported on its own: if the folder is still missing, the open below
    // fails and gives the reason.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // A fresh name created exclusively: a link or file planted under it is never opened, and
    // two writers never share a temporary.
    std::string tmp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        const auto salt = attempt == 0
                              ? 0u
                              : static_cast<unsigned>(
                                    std::chrono::steady_clock::now().time_since_epoch().count());
        tmp = tempName(path, salt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name leads to another try with a new one; any other error ends the loop.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (err) *err = sysErr();
        return false;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = sysErr();
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(fd) != 0) {
        if (err) *err = sysErr();
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    // rename replaces whatever entry has the target's name, a link included, and never
    // writes through it.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (err) *err = sysErr();
        ::unlink(tmp.c_str());
        return false;
    }
    removeStaleTemps(path);
    return true;
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& path) {
    auto copy = [&](int i) {
        std::filesystem::path p = path;
        p += i == 0 ? std::string(".bad") : ".bad." + std::to_string(i);
        return p;
    };
    std::error_code ec;
    // Oldest out first, then each one place down; renames never follow links.
    std::filesystem::remove(copy(kDamagedCopies - 1), ec);
    // With kDamagedCopies at 3, .bad.2 has just been removed; .bad.1 becomes .bad.2, then .bad
    // becomes .bad.1. The other direction would overwrite copies.
    for (int i = kDamagedCopies - 2; i >= 0; --i) {
        struct stat st {};
        // lstat looks at the entry itself, so a dangling link is moved too.
        if (::lstat(copy(i).c_str(), &st) == 0) std::filesystem::rename(copy(i), copy(i + 1), ec);
    }
    const auto bad = copy(0);
    std::filesystem::rename(path, bad, ec);
    if (ec) return std::nullopt;
    return bad;
}

FolderLock::~FolderLock() {
    release();
}

// Closing the descriptor drops the flock; the lock file stays in the folder. Calling it again does
// nothing.
void FolderLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FolderLock::Outcome FolderLock::acquire(const std::filesystem::path& dir, std::string* err) {
    // A second open of the same file counts as another holder for flock, so without this a
    // repeated acquire would be refused by this object's own lock.
    release();
    const auto path = dir / kFileName;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (err) *err = "cannot open " + path.string() + ": " + sysErr();
        return Outcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (err) *err = path.string() + " is " + kindName(st.st_mode);
        ::close(fd);
        return Outcome::Failed;
    }
    // LOCK_NB returns at once rather than wait for the other holder; EWOULDBLOCK is told apart
    // from real errors below.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) {
            if (err)
                *err = "another Tarvock is already playing with the data folder " + dir.string();
            return Outcome::Busy;
        }
        if (err) *err = "cannot lock " + path.string() + ": " + sysErr(e);
        return Outcome::Failed;
    }
    fd_ = fd;
    return Outcome::Held;
}

}  // namespace tv::files
