#pragma once
// Debug log: plain text lines with a level, to stderr and to a file in the data folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

enum class LogLevel { Debug, Info, Warning, Error };

class Log {
  public:
    static void write(LogLevel level, std::string_view text);
    static void debug(std::string_view t) { write(LogLevel::Debug, t); }
    static void info(std::string_view t) { write(LogLevel::Info, t); }
    static void warning(std::string_view t) { write(LogLevel::Warning, t); }
    static void error(std::string_view t) { write(LogLevel::Error, t); }

    // The log file is kept to a few files of bounded size: "<name>" and "<name>.1" ...
    static constexpr std::uint64_t kMaxFileBytes = 1u << 20;
    static constexpr int kFiles = 3;
    // Opens (appends to) the log file; pass an empty path to close it. A full file moves to
    // "<name>.1" first (and so on down, the oldest dropped).
    static void setFile(const std::filesystem::path& path);
    static void setStderr(bool on);
    // Lines below this level are dropped (stderr and file); sinks still see everything.
    static void setMinLevel(LogLevel level);

    // Development build: extra diagnostics (on in Debug builds and with --dev).
    static bool devBuild();
    static void setDevBuild(bool on);

    // Extra listeners, e.g. tests that look for a line. Returns an id for removeSink.
    using Sink = std::function<void(LogLevel, std::string_view)>;
    static int addSink(Sink sink);
    static void removeSink(int id);

    static const char* levelName(LogLevel level);
};

// Collects log lines while alive; for tests.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view needle) const;
    int count(std::string_view needle) const;
    void clear() { lines_.clear(); }

  private:
    int id_;
    std::vector<std::string> lines_;
};

}  // namespace tv
