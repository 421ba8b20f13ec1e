/*
 * Builds the command-line grammar on CLI11 and turns the arguments into an Options value. A Parser
 * is bound to one Options object: flags write straight into it, while options with a value are
 * first stored as text. After CLI11 has accepted the line, parseOptions runs the stored checks,
 * which convert the text and fill in the Options, and then applies the rules that span several
 * options. The help text comes from the same Parser, so it lists the options that parsing accepts.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#ifndef TARVOCK_VERSION
#define TARVOCK_VERSION "0.0.0"
#endif

namespace tv {
namespace {
// Succeeds when from_chars consumes the whole string, so "12" passes while "12x", " 12" and "+12"
// fail. A failed call may still have changed `out`: "12x" leaves 12 in it.
template <class T>
bool parseInt(const std::string& s, T& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
// The end pointer must reach the end of the string, which rejects trailing text such as "0.5s".
// isfinite then refuses "inf", "nan" and overflows like "1e999", which strtod itself would accept.
bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// Values are taken as text and checked by the game's own rules afterwards, so a bad value is
// named the way players have always seen it, whatever CLI11's own wording would be.
struct Checked {
    CLI::Option* opt;
    // CLI11 writes here through a reference taken in Parser::value, so this object must not move
    // once registered.
    std::string text;
    std::function<std::string(const std::string&)> check;  // returns an error, or empty
};

// The check callbacks hold a reference to the Options given to the constructor, which must
// therefore outlive their use.
struct Parser {
    CLI::App app{
        "Tarvock: a 3D arcade driving game through a city that fills with your own "
        "earlier trips.",
        "tarvock"};
    // Held by pointer so that each `text` keeps its address when the vector grows. The order is
    // the order of registration, which is also the order the checks run in.
    std::vector<std::unique_ptr<Checked>> values;

    // An option with a value; `check` reads the text into the options or says what is wrong.
    void value(const std::string& name, const std::string& kind, const std::string& help,
               std::function<std::string(const std::string&)> check) {
        auto v = std::make_unique<Checked>();
        v->opt = app.add_option(name, v->text, help)->type_name(kind);
        v->check = std::move(check);
        values.push_back(std::move(v));
    }

    explicit Parser(Options& o) {
        app.set_help_flag("-h,--help", "show this text and exit");
        app.set_version_flag("--version", "tarvock " TARVOCK_VERSION,
                             "print the game's version and exit");
        app.allow_extras();  // an unknown word is reported by name below
        // Defaults are copied into options as they are added, so this has to come before the
        // registrations below. A repeated option takes its last value: "--frames 10 --frames 20"
        // runs 20.
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.get_formatter()->column_width(26);
        app.footer("Unknown options and bad values print a message and exit with code 2.");

        app.add_flag("--headless", o.headless, "run without a window or sound");
        value("--frames", "N", "run N frames, then exit (headless: default runs forever)",
              [&o](const std::string& v) -> std::string {
                  // Zero is accepted, but a negative count is refused because -1 in Options
                  // already means "until quit".
                  if (!parseInt(v, o.frames) || o.frames < 0)
                      return "--frames needs a whole number >= 0, got '" + v + "'";
                  return {};
              });
        value("--dt", "SECONDS", "length of one headless frame (default 0.016667)",
              [&o](const std::string& v) -> std::string {
                  // The range excludes 0 and includes 1: "1" passes, "0" and "1.5" do not.
                  if (!parseDouble(v, o.dt) || o.dt <= 0 || o.dt > 1)
                      return "--dt needs seconds in (0, 1], got '" + v + "'";
                  // Records that the length was asked for, which `dt` alone cannot show when the
                  // user types the default value.
                  o.dtGiven = true;
                  return {};
              });
        value("--seed", "N", "fix the millisecond clock that seeds every generator",
              [&o](const std::string& v) -> std::string {
                  // Parsing into an unsigned 32-bit integer enforces the range by itself: "-1"
                  // does not match and "4294967296" overflows. The local keeps `o.seed` unset on
                  // failure, and an explicit 0 stays different from no seed.
                  std::uint32_t s = 0;
                  if (!parseInt(v, s))
                      return "--seed needs a whole number from 0 to 4294967295, got '" + v + "'";
                  o.seed = s;
                  return {};
              });
        value("--data-dir", "DIR", "folder for saves, preferences and the log",
              [&o](const std::string& v) -> std::string {
                  // An empty string in Options stands for "not given", so an explicitly empty
                  // value is reported rather than silently ignored.
                  if (v.empty()) return "--data-dir needs a folder";
                  o.dataDir = v;
                  return {};
              });
        app.add_flag("--no-save", o.noSave,
                     "play without saving: nothing is written into the data folder (also when "
                     "another game has it)");
        app.add_flag("--dev", o.dev, "development build: extra diagnostics and commands");
        app.add_flag("--dump-ui", o.dumpUi,
                     "after the last frame, print the shown screens and labels as JSON");
        value("--script", "FILE", "drive the game with the timed commands in FILE (see README)",
              [&o](const std::string& v) -> std::string {
                  if (v.empty()) return "--script needs a file name";
                  o.script = v;
                  return {};
              });
        value("--virtual-pad", "FILE",
              "(with --dev) a virtual game pad driven by the commands written to FILE (a FIFO)",
              [&o](const std::string& v) -> std::string {
                  if (v.empty()) return "--virtual-pad needs a file name";
                  o.virtualPad = v;
                  return {};
              });
        app.add_flag("--handling", o.handling,
                     "drive every vehicle on a test ground and print its handling");
        app.add_flag("--feel", o.feel,
                     "drive vehicles into the city's kerbs, posts and walls, tap the steering, "
                     "and print each row with its pass line");
        app.add_flag("--csv", o.csv, "the handling or feel table as CSV");
        value("--screenshot", "FILE", "render one frame off-screen into the PNG FILE and exit",
              [&o](const std::string& v) -> std::string {
                  if (v.empty()) return "--screenshot needs a file name";
                  o.screenshot = v;
                  return {};
              });
        value("--scene", "NAME", "the scene to show: game, city; menu, run, night, topdown (demos)",
              [&o](const std::string& v) -> std::string {
                  // Any name is accepted at this stage; the text is passed on as typed.
                  o.scene = v;
                  return {};
              });
        value("--size", "WxH", "window or picture size in pixels (default 1280x720)",
              [&o](const std::string& v) -> std::string {
                  // "1280x720" splits at index 4 into "1280" and "720". Without an 'x' the &&
                  // chain stops before substr is called, and "1280x" fails because parseInt
                  // refuses an empty string.
                  auto x = v.find('x');
                  int w = 0, h = 0;
                  bool ok = x != std::string::npos && parseInt(v.substr(0, x), w) &&
                            parseInt(v.substr(x + 1), h);
                  if (!ok || w < 16 || h < 16 || w > 16384 || h > 16384)
                      return "--size needs WIDTHxHEIGHT from 16 to 16384, got '" + v + "'";
                  // Width and height are stored together after both have passed, so a rejected
                  // size leaves neither half behind.
                  o.width = w;
                  o.height = h;
                  return {};
              });
        app.add_flag("--capture", o.capture,
                     "capture tool: a freezes effects, b runs time, k writes a 2160x3840 PNG");
        app.add_flag("--fullscreen", o.fullscreen,
                     "start in borderless full screen (F11 or Alt+Enter toggles)");
        app.add_flag("--autoplay", o.autoplay,
                     "the autopilot plays (headless: a summary line per run)");
        value(
            "--spawns", "N", "autoplay's spawn count, a multiple of 25 up to 300 (25)",
            [&o](const std::string& v) -> std::string {
                // 50 passes; 60 lies within the range but leaves 10 when divided by 25, so it
                // fails.
                if (!parseInt(v, o.spawns) || o.spawns < 25 || o.spawns > 300 || o.spawns % 25 != 0)
                    return "--spawns needs a multiple of 25 from 25 to 300, got '" + v + "'";
                return {};
            });
        value("--trips", "N", "autoplay stops after N trips (headless default 25)",
              [&o](const std::string& v) -> std::string {
                  // Negative values are reserved for "not given", which parseOptions relies on
                  // when it fills in the headless default.
                  if (!parseInt(v, o.trips) || o.trips < 1)
                      return "--trips needs a whole number >= 1, got '" + v + "'";
                  return {};
              });
        app.add_flag("--json", o.json, "autoplay summaries as JSON lines");
        value("--driver", "NAME",
              "who autoplays: autopilot (default), or keyboard (keys only, a quarter second "
              "to react, no lane-exact line)",
              [&o](const std::string& v) -> std::string {
                  if (v != "autopilot" && v != "keyboard")
                      return "--driver needs autopilot or keyboard, got '" + v + "'";
                  o.driver = v;
                  return {};
              });
    }
};

// "--scene: 1 required NAME missing" -> "--scene"
std::string optionNamed(const std::string& what) {
    // Without a colon, find returns npos and substr yields the whole text.
    return what.substr(0, what.find(':'));
}
}  // namespace

std::string usage() {
    // A throwaway target: the Parser needs an Options to bind to, although nothing is parsed here.
    Options o;
    Parser p(o);
    return p.app.help();
}

std::string versionText() {
    return "tarvock " TARVOCK_VERSION "\n";
}

// Problems are reported one at a time, in a fixed order: CLI11's own errors, unknown words, bad
// values, then conflicts between options.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& err) {
    Options o;
    Parser p(o);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 pops from the back
    try {
        // The help, version and mismatch exceptions all derive from CLI::ParseError, so its
        // handler has to stay last or it would swallow them.
        p.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Returns before the value checks, so "--help --frames x" still shows the help.
        o.help = true;
        return o;
    } catch (const CLI::CallForVersion&) {
        o.version = true;
        return o;
    } catch (const CLI::ArgumentMismatch& e) {
        err = "option " + optionNamed(e.what()) + " needs a value";
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        err = std::string(e.what()) + " (see --help)";
        return std::nullopt;
    }
    // allow_extras makes CLI11 collect unknown words instead of throwing, so they have to be
    // looked for here.
    if (const auto rest = p.app.remaining(); !rest.empty()) {
        err = "unknown option '" + rest.front() + "' (see --help)";
        return std::nullopt;
    }
    for (const auto& v : p.values) {
        // An option that was not given has empty text, which most checks would reject; skipping it
        // leaves the default in Options.
        if (v->opt->count() == 0) continue;
        // The first failure in registration order wins, whatever the order typed: "--trips 0
        // --frames x" complains about --frames.
        if (err = v->check(v->text); !err.empty()) return std::nullopt;
    }
    // Has to follow the loop above, because virtualPad is filled in by its check.
    if (!o.virtualPad.empty() && !o.dev) {
        err = "--virtual-pad is a development option: add --dev";
        return std::nullopt;
    }
    // A negative count here means --trips was not given. In the window it stays -1, which means no
    // end.
    if (o.autoplay && o.headless && o.trips < 0) o.trips = 25;
    return o;
}

}  // namespace tv
