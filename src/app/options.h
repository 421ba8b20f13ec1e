#pragma once
// Command-line options of the game program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv {

struct Options {
    bool headless = false;
    bool help = false;
    bool dev = false;
    bool handling = false;  // drive every vehicle template and print the table
    bool csv = false;       // the handling table as CSV
    long frames = -1;  // -1: until quit
    std::optional<std::uint32_t> seed;
    std::string dataDir;
    double dt = 1.0 / 60.0;
    bool dumpUi = false;  // print the shown screens and labels after the last frame
};

// Parses argv; on error returns nullopt and sets err to a message for the user.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& err);
std::string usage();

}  // namespace tv
