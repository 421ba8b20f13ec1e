/*
 * Writes levelled log lines to stderr and to a size-limited file, and passes them on to registered
 * sinks. One process-wide LogState holds the open file, its byte count and the sinks. Log::write
 * prints under the state's mutex, moves to a fresh file once the limit is reached, then calls the
 * sinks after unlocking. LogCapture is one such sink, registered for as long as the object lives.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace tv {
namespace {
struct LogState {
    std::mutex mu;
    std::FILE* file = nullptr;
    std::filesystem::path path;
    // Counted here so that write need not ask the file system for the size after each line.
    std::uint64_t written = 0;  // bytes in the current file
    bool toStderr = true;
    LogLevel minLevel = LogLevel::Debug;
#ifdef TARVOCK_DEV_BUILD
    bool dev = true;
#else
    bool dev = false;
#endif
    int nextSink = 1;
    std::map<int, Log::Sink> sinks;
};
// Built on first use, so logging also works from the constructors of other static objects.
LogState& state() {
    static LogState s;
    return s;
}

// Appends to the whole name rather than replacing the extension: "game.log" with 1 gives
// "game.log.1".
std::filesystem::path older(const std::filesystem::path& p, int i) {
    std::filesystem::path o = p;
    o += '.';
    o += std::to_string(i);
    return o;
}

// Opens s.path for appending without following a link and without blocking on a FIFO;
// anything but a regular file is refused (the log then goes to stderr only). With `rotate`,
// or when the file is already full, the files move one place down first.
void reopen(LogState& s, bool rotate) {
    // The caller must hold s.mu, as write and setFile do, because the file, path and count change
    // together.
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.written = 0;
    struct stat st {};
    if (!rotate && ::lstat(s.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) >= Log::kMaxFileBytes)
        rotate = true;
    if (rotate) {
        std::error_code ec;
        // Works from the oldest file down so each rename finds its target free. With kFiles at 3,
        // ".2" is removed, ".1" becomes ".2", and the current file becomes ".1". Errors go to ec
        // instead of throwing, since a file may not exist yet.
        std::filesystem::remove(older(s.path, Log::kFiles - 1), ec);
        for (int i = Log::kFiles - 2; i >= 1; --i)
            if (::lstat(older(s.path, i).c_str(), &st) == 0)
                std::filesystem::rename(older(s.path, i), older(s.path, i + 1), ec);
        std::filesystem::rename(s.path, older(s.path, 1), ec);
    }
    std::string why;
    const bool other = ::lstat(s.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    const int fd =
        other ? -1
              : ::open(s.path.c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (other) {
        why = "not a regular file";
    } else if (fd < 0) {
        why = std::strerror(errno);
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // fstat examines the file really opened; the path may have come to name something else
        // since the lstat above.
        why = "not a regular file";
        ::close(fd);
    } else if (!(s.file = ::fdopen(fd, "a"))) {
        // Read before close, which may overwrite errno.
        why = std::strerror(errno);
        ::close(fd);
    } else {
        // Bytes from earlier runs count towards the limit, because the file is appended to.
        s.written = static_cast<std::uint64_t>(st.st_size);
    }
    // Printed directly because the mutex is held here, and Log::write would try to lock it again.
    if (!s.file && s.toStderr)
        std::fprintf(stderr, "[warning] log: cannot write %s (%s); the log goes to stderr only\n",
                     s.path.c_str(), why.c_str());
}
}  // namespace

const char* Log::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::map<int, Sink> sinks;
    {
        std::lock_guard lock(s.mu);
        if (level >= s.minLevel) {
            // The length is passed explicitly because a string_view need not end in a null
            // character.
            if (s.toStderr)
                std::fprintf(stderr, "[%s] %.*s\n", levelName(level), int(text.size()),
                             text.data());
            if (s.file) {
                const int n = std::fprintf(s.file, "[%s] %.*s\n", levelName(level),
                                           int(text.size()), text.data());
                std::fflush(s.file);
                if (n > 0) s.written += static_cast<std::uint64_t>(n);
                // Checked after the line is written, so a line is never split between files, and a
                // file may end slightly over the limit.
                if (s.written >= Log::kMaxFileBytes) reopen(s, true);
            }
        }
        // Copied under the lock and called outside it, so a sink may itself log or add and remove
        // sinks without deadlock.
        sinks = s.sinks;
    }
    for (auto& [id, sink] : sinks) sink(level, text);
}

void Log::setFile(const std::filesystem::path& path) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.path = path;
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        reopen(s, false);
    }
}

void Log::setStderr(bool on) {
    state().toStderr = on;
}
void Log::setMinLevel(LogLevel level) {
    state().minLevel = level;
}
bool Log::devBuild() {
    return state().dev;
}
void Log::setDevBuild(bool on) {
    state().dev = on;
}

int Log::addSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    // Ids only count up, so the id of a removed sink is not handed out again.
    int id = s.nextSink++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::removeSink(int id) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    s.sinks.erase(id);
}

LogCapture::LogCapture() {
    // The sink holds this object's address, which is why the class cannot be copied and the
    // destructor removes the sink.
    id_ = Log::addSink([this](LogLevel, std::string_view t) { lines_.emplace_back(t); });
}
LogCapture::~LogCapture() {
    Log::removeSink(id_);
}

bool LogCapture::contains(std::string_view needle) const {
    return count(needle) > 0;
}
// Counts matching lines, not occurrences: a line holding the text twice adds one.
int LogCapture::count(std::string_view needle) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace tv
