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
    bool version = false;
    bool noSave = false;  // play without writing anything into the data folder
    bool dev = false;
    bool handling = false;  // drive every vehicle template and print the table
    bool feel = false;      // drive the vehicles into the city's kerbs and posts, print the table
    bool csv = false;       // the handling or feel table as CSV
    long frames = -1;       // -1: until quit
    std::optional<std::uint32_t> seed;
    std::string dataDir;
    double dt = 1.0 / 60.0;
    bool dtGiven = false;  // --dt was given (autoplay otherwise steps 0.02 s frames)
    // --autoplay: the autopilot drives runs of `spawns` vehicles for `trips` trips.
    bool autoplay = false;
    int spawns = 25;
    long trips = -1;  // -1: headless 25, in the window without end
    bool json = false;
    std::string driver = "autopilot";  // who plays: "autopilot", or "keyboard" (a person's limits)
    // The window and pictures.
    std::string screenshot;     // render one frame off-screen into this PNG and exit
    std::string scene;          // which registered scene to show (empty: the default)
    int width = 0, height = 0;  // --size: window or picture pixels (0: 1280 x 720)
    bool capture = false;       // the high-resolution capture tool on the main camera
    bool fullscreen = false;    // borderless desktop full screen
    bool dumpUi = false;        // print the shown screens and labels after the last frame
    std::string script;         // timed commands to drive the game with (app/script.h)
    std::string virtualPad;     // dev: commands for a virtual game pad (gl::VirtualPad)
};

// Parses argv; on error returns nullopt and sets err to a message for the user.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& err);
std::string usage();
std::string versionText();  // "tarvock X.Y.Z\n"

}  // namespace tv
