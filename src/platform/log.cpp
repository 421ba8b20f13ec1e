#include "platform/log.h"

#include <map>
#include <mutex>

namespace tv {
namespace {
struct LogState {
    std::mutex mu;
    std::FILE* file = nullptr;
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
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

const char* Log::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::map<int, Sink> sinks;
    {
        std::lock_guard lock(s.mu);
        if (level >= s.minLevel) {
            if (s.toStderr)
                std::fprintf(stderr, "[%s] %.*s\n", levelName(level), int(text.size()), text.data());
            if (s.file) {
                std::fprintf(s.file, "[%s] %.*s\n", levelName(level), int(text.size()), text.data());
                std::fflush(s.file);
            }
        }
        sinks = s.sinks;
    }
    for (auto& [id, sink] : sinks) sink(level, text);
}

void Log::setFile(const std::filesystem::path& path) {
    auto& s = state();
    std::lock_guard lock(s.mu);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        s.file = std::fopen(path.c_str(), "a");
    }
}

void Log::setStderr(bool on) { state().toStderr = on; }
void Log::setMinLevel(LogLevel level) { state().minLevel = level; }
bool Log::devBuild() { return state().dev; }
void Log::setDevBuild(bool on) { state().dev = on; }

int Log::addSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mu);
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
    id_ = Log::addSink([this](LogLevel, std::string_view t) { lines_.emplace_back(t); });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view needle) const { return count(needle) > 0; }
int LogCapture::count(std::string_view needle) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace tv
