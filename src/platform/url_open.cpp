#include "platform/url_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/log.h"

extern char** environ;

namespace tv {
namespace {
std::mutex launcherMutex;
UrlLauncher launcherFn;
}  // namespace

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        Log::warning("spawn: no program given");
        return false;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        Log::warning("spawn: cannot start " + argv[0] + ": " + std::strerror(rc));
        return false;
    }
    // The opener may outlive the call by a while (a browser it forks); reap it off the
    // main thread so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void setUrlLauncher(UrlLauncher launcher) {
    std::lock_guard<std::mutex> lock(launcherMutex);
    launcherFn = std::move(launcher);
}

bool openUrl(const std::string& requested) {
    // A desktop has no store app to take market:// addresses: its web page shows the same.
    std::string url = requested;
    static const std::string kMarket = "market://details?id=";
    if (url.rfind(kMarket, 0) == 0)
        url = "https://play.google.com/store/apps/details?id=" + url.substr(kMarket.size());
    std::vector<std::string> argv{"xdg-open", url};
    UrlLauncher fn;
    {
        std::lock_guard<std::mutex> lock(launcherMutex);
        fn = launcherFn;
    }
    bool ok = fn ? fn(argv) : spawnDetached(argv);
    if (!ok) Log::warning("could not open " + url);
    return ok;
}

}  // namespace tv
