#include "app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tv {
namespace {
template <class T>
bool parseInt(const std::string& s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

std::string usage() {
    return "Usage: tarvock [options]\n"
           "  --headless          run without a window or sound\n"
           "  --frames N          run N frames, then exit (headless: default runs forever)\n"
           "  --dt SECONDS        length of one headless frame (default 0.016667)\n"
           "  --seed N            fix the millisecond clock that seeds every generator\n"
           "  --data-dir DIR      folder for saves, preferences and the log\n"
           "  --dev               development build: extra diagnostics and commands\n"
           "  --dump-ui           after the last frame, print the shown screens and labels as JSON\n"
           "  --script FILE       drive the game with the timed commands in FILE (see README)\n"
           "  --handling [--csv]  drive every vehicle on a test ground and print its handling\n"
           "  --screenshot FILE   render one frame off-screen into the PNG FILE and exit\n"
           "  --scene NAME        the scene to show: menu, run, night, topdown (demo scenes)\n"
           "  --size WxH          window or picture size in pixels (default 1280x720)\n"
           "  --capture           capture tool on the main camera: a freezes effects,\n"
           "                      b runs time, k writes a 2160x3840 PNG under data/screenshots\n"
           "  --fullscreen        start in borderless full screen (F11 or Alt+Enter toggles)\n"
           "  --autoplay          the autopilot plays: headless, one summary line per run;\n"
           "                      without --headless a demo in the window\n"
           "  --spawns N          autoplay's spawn count, a multiple of 25 up to 300 (25)\n"
           "  --trips N           autoplay stops after N trips (headless default 25)\n"
           "  --json              autoplay summaries as JSON lines\n"
           "  --help              show this text\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& err) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                err = "option " + a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--handling") {
            o.handling = true;
        } else if (a == "--csv") {
            o.csv = true;
        } else if (a == "--dump-ui") {
            o.dumpUi = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--spawns") {
            if (!value(v)) return std::nullopt;
            if (!parseInt(v, o.spawns) || o.spawns < 25 || o.spawns > 300 || o.spawns % 25 != 0) {
                err = "--spawns needs a multiple of 25 from 25 to 300, got '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--trips") {
            if (!value(v)) return std::nullopt;
            if (!parseInt(v, o.trips) || o.trips < 1) {
                err = "--trips needs a whole number >= 1, got '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--frames") {
            if (!value(v)) return std::nullopt;
            if (!parseInt(v, o.frames) || o.frames < 0) {
                err = "--frames needs a whole number >= 0, got '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--seed") {
            if (!value(v)) return std::nullopt;
            std::uint32_t s = 0;
            if (!parseInt(v, s)) {
                err = "--seed needs a whole number from 0 to 4294967295, got '" + v + "'";
                return std::nullopt;
            }
            o.seed = s;
        } else if (a == "--data-dir") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                err = "--data-dir needs a folder";
                return std::nullopt;
            }
            o.dataDir = v;
        } else if (a == "--dt") {
            if (!value(v)) return std::nullopt;
            if (!parseDouble(v, o.dt) || o.dt <= 0 || o.dt > 1) {
                err = "--dt needs seconds in (0, 1], got '" + v + "'";
                return std::nullopt;
            }
            o.dtGiven = true;
        } else if (a == "--screenshot") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                err = "--screenshot needs a file name";
                return std::nullopt;
            }
            o.screenshot = v;
        } else if (a == "--script") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                err = "--script needs a file name";
                return std::nullopt;
            }
            o.script = v;
        } else if (a == "--scene") {
            if (!value(v)) return std::nullopt;
            o.scene = v;
        } else if (a == "--size") {
            if (!value(v)) return std::nullopt;
            auto x = v.find('x');
            int w = 0, h = 0;
            bool ok = x != std::string::npos && parseInt(v.substr(0, x), w) &&
                      parseInt(v.substr(x + 1), h);
            if (!ok || w < 16 || h < 16 || w > 16384 || h > 16384) {
                err = "--size needs WIDTHxHEIGHT from 16 to 16384, got '" + v + "'";
                return std::nullopt;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--capture") {
            o.capture = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else {
            err = "unknown option '" + a + "' (see --help)";
            return std::nullopt;
        }
    }
    if (o.autoplay && o.headless && o.trips < 0) o.trips = 25;
    return o;
}

}  // namespace tv
