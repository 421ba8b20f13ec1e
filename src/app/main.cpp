/*
 * Turns the command line into an exit code: 2 for a parse error, 0 for help or version text,
 * otherwise what guardDataDir returns after being handed the game run as a callback.
 */
#include <cstdio>
#include <string>
#include <vector>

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
    return tv::guardDataDir(*opts, [&] { return tv::runGame(*opts); });
}
