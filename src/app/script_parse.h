#pragma once
// A script's text (script.h describes the language and runs it): parsed and checked whole,
// before anything runs, into a list of timed commands. Needs no scene.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace tv {

enum class ScriptOp {
    Press,         // name: a button or toggle
    Select,        // name: a drop-down, index
    Page,          // index: the carousel page
    Hold,          // name: axis, value, seconds
    KeyHold,       // key, seconds
    Pause,         // the application-pause notice
    Resume,        //
    DumpUi,        //
    Screenshot,    // name: file
    Quit,          //
    ExpectScreen,  // name: screen
    ExpectLabel,   // name: label, text
    WaitScreen,    // name: screen, seconds
    TeleportFinish,
    TeleportHazard,  // name: hazard tag
    TeleportBehind,  // value: km/h
    SetTime,         // value: seconds
};

struct ScriptCommand {
    int line = 0;
    bool atFrame = false;   // `at fN` rather than seconds
    bool relative = false;  // `at +T`: after the previous command was done
    double atSeconds = 0;
    std::int64_t atFrameNo = 0;
    ScriptOp op = ScriptOp::Quit;
    std::string word;     // the command word, for messages
    std::string written;  // the whole line, for the log
    std::string name;
    std::string text;
    double value = 0;
    int index = 0;
    double seconds = 0;
    Key key = Key::Unknown;
};

struct Script {
    std::string source = "script";  // file name, for messages
    std::vector<ScriptCommand> commands;
    bool takesPictures() const;
};

// Why a script cannot run. line 0 is about the file as a whole.
struct ScriptError {
    std::string source = "script";
    int line = 0;
    std::string reason;
    std::string message() const;  // "run.txt line 4: unknown command 'jump'"
};

// Checks the whole text before anything runs. `dev`: development commands are allowed.
std::optional<Script> parseScript(std::string_view text, bool dev, ScriptError& err,
                                  std::string source = "script");
std::optional<Script> loadScript(const std::filesystem::path& file, bool dev, ScriptError& err);

// Names for a message: "a, b, c", or "none".
std::string joinNames(const std::vector<std::string>& names);

}  // namespace tv
