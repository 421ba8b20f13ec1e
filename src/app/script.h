#pragma once
// Scripted runs: a plain text file of timed commands that drives the game from outside, as a
// player would, through the UI model and the input, frame by frame. One command a line:
//
//   at TIME COMMAND [ARGS]     TIME: seconds of game time (2.5) or fN for frame N (f150);
//                              +TIME counts from when the previous command was done
//   # starts a comment; a "quoted argument" may hold blanks and the escapes \n \t \" \\ too
//
// Commands run in file order, each once its time has come. The player's commands: press,
// select, page, hold, key, pause, resume, dump-ui, screenshot, quit; checks: expect-screen,
// expect-label, wait-screen; with --dev also teleport and set-time (see README "Scripts").
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/script_parse.h"
#include "app/script_pictures.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace tv {

class AxisTouchButton;

// Runs a script against a scene, one call before every frame.
class ScriptRunner {
  public:
    static constexpr int kOk = 0;
    static constexpr int kCheckFailed = 1;  // a check did not hold, or a picture failed
    static constexpr int kScriptError = 2;  // the script asks for what the game does not have
    // Frames in a row without game time before a script that waits for game time gives up.
    static constexpr int kStalledFrames = 600;

    // endWithScript: the run ends once every command has run and nothing is held (headless);
    // otherwise the game goes on (the window). out gets dump-ui lines, err the messages.
    ScriptRunner(Script script, std::ostream& out, std::ostream& err, bool endWithScript);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Before each frame, after its input was gathered: runs what is due. False ends the run.
    bool beforeFrame(Scene& scene, const PictureFn& picture = {});
    // Every command ran and nothing is held any more.
    bool finished() const;
    // After the loop: the exit code; a script the run cut short is reported and fails.
    int finish();
    int exitCode() const { return code_; }

  private:
    struct Held {
        double until = 0;  // game time
        std::string axis;
        float value = 0;
        Ref<AxisTouchButton> button;  // pressed like a finger on it, else the axis is set
        Key key = Key::Unknown;
        bool pedal = false;  // raised a pedal flag itself
    };
    bool validate(Scene& scene);
    bool due(const Scene& scene, const ScriptCommand& c) const;
    bool run(Scene& scene, const ScriptCommand& c, const PictureFn& picture);
    void release(Scene& scene, Held& h);
    void applyHeld(Scene& scene);
    bool waitsForGameTime() const;
    void markDone(const Scene& scene);
    bool fail(const ScriptCommand* c, int code, const std::string& reason);

    Script script_;
    std::ostream& out_;
    std::ostream& err_;
    bool endWithScript_;
    std::size_t next_ = 0;
    bool validated_ = false;
    bool stopped_ = false;
    int code_ = kOk;
    std::vector<Held> held_;
    // wait-screen in progress: the command and the game time it gives up at.
    const ScriptCommand* waiting_ = nullptr;
    double waitUntil_ = 0;
    double seenTime_ = -1;
    // When the previous command was done (a wait: when its screen showed), for `at +T`.
    double doneTime_ = 0;
    std::int64_t doneFrame_ = 0;
    int stalled_ = 0;
};

}  // namespace tv
