#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/game.h"
#include "app/options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string err;
    auto opts = tv::parseOptions(args, err);
    if (!opts) {
        std::fprintf(stderr, "tarvock: %s\n", err.c_str());
        return 2;
    }
    if (opts->help) {
        std::fputs(tv::usage().c_str(), stdout);
        return 0;
    }
    if (opts->version) {
        std::fputs(tv::versionText().c_str(), stdout);
        return 0;
    }
    if (!opts->dataDir.empty()) {
        // A folder given by hand that cannot hold the saves would lose the session's progress:
        // refuse it before anything is played. Nothing is created here: the game makes the
        // folder when it starts, inside the nearest one that exists.
        std::error_code ec;
        std::filesystem::path probe(opts->dataDir);
        while (!probe.empty() && !std::filesystem::exists(probe, ec)) probe = probe.parent_path();
        if (probe.empty()) probe = ".";
        if (!std::filesystem::is_directory(probe, ec) ||
            ::access(probe.c_str(), W_OK | X_OK) != 0) {
            const int why = ec ? ec.value() : errno ? errno : ENOTDIR;
            std::fprintf(stderr, "tarvock: --data-dir %s is not a folder the game can write: %s\n",
                         opts->dataDir.c_str(), std::generic_category().message(why).c_str());
            return 2;
        }
    }
    return tv::runGame(*opts);
}
