#pragma once
// Shared fixtures: a platform rooted in a fresh temporary folder, and frame stepping.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace tvtest {

class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tarvock-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The built game run as a program: its exit code and what it printed on standard output.
// `errTo` is where standard error goes, as a shell redirection target ("&1" joins the output).
#ifdef TARVOCK_BINARY_DIR
struct ProgramRun {
    int code = -1;
    std::string out;
};
inline ProgramRun runTarvock(const std::string& args, const std::string& errTo = "&1") {
    const std::string cmd = std::string(TARVOCK_BINARY_DIR) + "/tarvock " + args + " 2>" + errTo;
    ProgramRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
#endif

// A platform with its data folder in a temporary directory and a fixed clock.
struct World {
    TempDir dir;
    tv::Platform platform;
    std::unique_ptr<tv::Scene> scene;
    explicit World(std::uint32_t clock = 1000) {
        tv::Clock::fix(clock);
        tv::Log::setMinLevel(tv::LogLevel::Warning);
        platform.dataDir = dir.path();
        platform.prefs.open(dir.path() / "prefs.txt");
        scene = std::make_unique<tv::Scene>(platform);
        tv::installPlatformSystems(*scene);
    }
    ~World() {
        scene.reset();
        tv::Clock::unfix();
    }
    // Steps whole frames of dt until `seconds` of real time have passed.
    void run(float seconds, float dt = 1.0f / 60.0f) {
        int n = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < n; ++i) scene->step(dt);
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene->step(dt);
    }
};

}  // namespace tvtest
