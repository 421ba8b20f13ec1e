/*
 * Plays a parsed script against a scene, one step before each frame. beforeFrame checks the
 * script's names once, lets go of expired holds, settles a pending wait, runs the commands that
 * are due and finally applies the axes still held. These steps share the position in the command
 * list, the list of holds and the pending wait, and markDone records the moment that relative
 * times count from. An error goes through fail, which prints the message, stores the exit code and
 * stops the run. Once the loop is over, finish turns what is left into the exit code.
 */
#include "app/script.h"

#include <algorithm>
#include <ostream>

#include "app/dev_commands.h"
#include "app/dump_ui.h"
#include "content/menus.h"
#include "gameplay/VehsMonitor.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/ui.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/DriverSeat.h"

namespace tv {

namespace {

constexpr double kTimeSlack = 1e-4;  // s: float frame lengths add up a hair short

// Several objects may share a name, so all matches are returned, including those not shown at the
// moment.
template <class T>
std::vector<T*> named(const Scene& scene, const std::string& name) {
    std::vector<T*> out;
    for (T* c : scene.FindObjectsOfType<T>(true))
        if (c->gameObject().name() == name) out.push_back(c);
    return out;
}

// Returns the first match that is on screen, or null when none is, which callers report as "not
// shown now".
template <class T>
T* shownNamed(const Scene& scene, const std::string& name) {
    for (T* c : named<T>(scene, name))
        if (shownOnScreen(*c)) return c;
    return nullptr;
}

// Newlines become a visible \n so that a label of several lines stays on one line of the message.
std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '\n' ? std::string("\\n") : std::string(1, c);
    return q + "\"";
}

}  // namespace

// The streams are kept as references and must outlive the runner.
ScriptRunner::ScriptRunner(Script script, std::ostream& out, std::ostream& err, bool endWithScript)
    : script_(std::move(script)), out_(out), err_(err), endWithScript_(endWithScript) {}

ScriptRunner::~ScriptRunner() = default;

// Always returns false, so callers can write `return fail(...)` and end the run in one step. A
// null command leaves the line number out of the message.
bool ScriptRunner::fail(const ScriptCommand* c, int code, const std::string& reason) {
    code_ = code;
    stopped_ = true;
    err_ << "tarvock: " << script_.source;
    if (c) err_ << " line " << c->line;
    err_ << ": " << reason << std::endl;
    return false;
}

// Checks that names exist, not that they are shown: a button may well appear later in the run.
// What is shown is checked by run() when the command's turn comes.
bool ScriptRunner::validate(Scene& scene) {
    // Every name the script uses must be one the game has, shown or not, before the first
    // frame runs: a typo on the last line must not cost the whole run.
    for (const ScriptCommand& c : script_.commands) {
        switch (c.op) {
            case ScriptOp::Press:
                if (named<Button>(scene, c.name).empty() && named<Toggle>(scene, c.name).empty())
                    return fail(&c, kScriptError,
                                "the UI has no button or toggle named '" + c.name + "'");
                break;
            case ScriptOp::Select: {
                auto d = named<Dropdown>(scene, c.name);
                if (d.empty())
                    return fail(&c, kScriptError, "the UI has no drop-down named '" + c.name + "'");
                // Measured against the first drop-down of that name; run() repeats the test on the
                // one actually shown.
                if (c.index >= static_cast<int>(d.front()->options.size()))
                    return fail(&c, kScriptError,
                                "drop-down '" + c.name + "' has " +
                                    std::to_string(d.front()->options.size()) + " entries, no " +
                                    std::to_string(c.index));
                break;
            }
            case ScriptOp::Page: {
                // Which carousel will be on screen is not known yet, so the largest page count
                // decides. With carousels of 3 and 5 pages, page 4 passes here and fails in run()
                // if the smaller one is shown.
                int pages = 0;
                for (const ScrollSnap* s : scene.FindObjectsOfType<ScrollSnap>(true))
                    pages = std::max(pages, s->pageCount);
                if (pages == 0) return fail(&c, kScriptError, "the UI has no carousel");
                if (c.index >= pages)
                    return fail(&c, kScriptError,
                                "the carousel has pages 0 to " + std::to_string(pages - 1) +
                                    ", no " + std::to_string(c.index));
                break;
            }
            case ScriptOp::ExpectLabel:
                if (named<Text>(scene, c.name).empty())
                    return fail(&c, kScriptError, "the UI has no label named '" + c.name + "'");
                break;
            case ScriptOp::Hold: {
                // An axis counts as known if the input has it or if an on-screen button drives it.
                bool known = scene.platform().input.AxisExists(c.name);
                for (const AxisTouchButton* b : scene.FindObjectsOfType<AxisTouchButton>(true))
                    known = known || b->axisName == c.name;
                if (!known)
                    return fail(&c, kScriptError, "the game has no axis named '" + c.name + "'");
                break;
            }
            // The other commands pass here; expect-screen and teleport hazard, for example, answer
            // for their names when they run.
            default:
                break;
        }
    }
    return true;
}

bool ScriptRunner::due(const Scene& scene, const ScriptCommand& c) const {
    const Time& t = scene.time();
    // Frame numbers are whole, so they need no slack. For a relative time the base is where the
    // previous command was done: f+10 after frame 140 is due at frame 150.
    if (c.atFrame) return t.frameCount >= c.atFrameNo + (c.relative ? doneFrame_ : 0);
    // With the slack, a command at 2.5 s already runs at 2.49995 s instead of a whole frame later.
    // A relative 1.5 after a command done at 3.0 s is due at 4.5 s.
    return t.time + kTimeSlack >= c.atSeconds + (c.relative ? doneTime_ : 0.0);
}

// Waits and holds both end at a game time, so they cannot finish while the clock stands still. A
// next command timed by frame number does not depend on that clock.
bool ScriptRunner::waitsForGameTime() const {
    if (waiting_ || !held_.empty()) return true;
    return next_ < script_.commands.size() && !script_.commands[next_].atFrame;
}

// Undoes a hold the same way it was made: key, on-screen button or bare axis. The entry stays in
// held_, and the caller has to erase it.
void ScriptRunner::release(Scene& scene, Held& h) {
    Input& in = scene.platform().input;
    if (h.key != Key::Unknown) {
        in.setKey(h.key, false);
        return;
    }
    if (AxisTouchButton* b = h.button.get()) {
        b->OnPointerUp();
        return;
    }
    in.SetAxis(h.axis, 0);
    // Lowers a pedal flag if this hold raised one; the sign of the value tells which, as it did
    // when the hold began.
    if (h.pedal)
        if (VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true))
            (h.value > 0 ? vm->isAcc : vm->isBrk) = false;
}

// Key and button holds need no work here, since they were pressed once and last until release.
void ScriptRunner::applyHeld(Scene& scene) {
    // A value no on-screen button holds is set like a stick: every frame, before the physics
    // steps read it. With a vehicle out it goes through the vehicle's seat, which keeps what
    // held buttons give the other axis.
    Input& in = scene.platform().input;
    VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true);
    DriverSeat* seat = DriverSeat::driven(vm);
    DriverInput di;
    // The signed axis is split into two pedals: 0.6 gives throttle 0.6 and brake 0, while -0.4
    // gives throttle 0 and brake 0.4. Starting from the current input keeps the axis that the
    // script does not hold.
    const float v = in.GetAxis("Vertical");
    di.steering = in.GetAxis("Horizontal");
    di.throttle = std::max(v, 0.0f);
    di.brake = std::max(-v, 0.0f);
    di.isAcc = vm && vm->isAcc;
    di.isBrk = vm && vm->isBrk;
    bool sticks = false;
    for (const Held& h : held_) {
        if (h.key != Key::Unknown || h.button) continue;
        // With no driven seat, or for an axis other than these two, the value goes straight to the
        // input.
        if (!seat || (h.axis != "Horizontal" && h.axis != "Vertical")) {
            in.SetAxis(h.axis, h.value);
            continue;
        }
        sticks = true;
        if (h.axis == "Horizontal") {
            di.steering = h.value;
        } else {
            di.throttle = std::max(h.value, 0.0f);
            di.brake = std::max(-h.value, 0.0f);
            if (h.pedal) (h.value > 0 ? di.isAcc : di.isBrk) = true;
        }
    }
    // `sticks` can be true only when there is a seat, so the write needs no null test. Once the
    // last such hold has ended, the script gives the seat back, provided it is still the writer.
    if (sticks)
        seat->write(DriverWriter::Script, di);
    else if (seat && seat->writer() == DriverWriter::Script)
        seat->release(DriverWriter::Script, false);
}

// Carries out one command. False ends the run, either through fail or through quit; a wait-screen
// returns true and leaves waiting_ set for beforeFrame to follow up.
bool ScriptRunner::run(Scene& scene, const ScriptCommand& c, const PictureFn& picture) {
    Log::info(script_.source + " line " + std::to_string(c.line) + ": " + c.written);
    const double now = scene.time().time;
    Input& in = scene.platform().input;
    std::string why;
    switch (c.op) {
        case ScriptOp::Press: {
            if (Button* b = shownNamed<Button>(scene, c.name)) {
                // A button that is shown but refuses the press gives a message and the script goes
                // on, whereas one that is not shown ends the run.
                if (!b->Click())
                    err_ << "tarvock: " << script_.source << " line " << c.line << ": '" << c.name
                         << "' does not take presses now" << std::endl;
                return true;
            }
            if (Toggle* t = shownNamed<Toggle>(scene, c.name)) {
                if (t->interactable)
                    t->setIsOn(!t->isOn());
                else
                    err_ << "tarvock: " << script_.source << " line " << c.line << ": '" << c.name
                         << "' does not take presses now" << std::endl;
                return true;
            }
            return fail(&c, kScriptError,
                        "press " + c.name +
                            ": not shown now (screens: " + joinNames(shownScreens(scene)) + ")");
        }
        case ScriptOp::Select: {
            Dropdown* d = shownNamed<Dropdown>(scene, c.name);
            if (!d)
                return fail(&c, kScriptError,
                            "select " + c.name + ": not shown now (screens: " +
                                joinNames(shownScreens(scene)) + ")");
            // validate looked at the first drop-down with this name when the run began; the shown
            // one may be another or may have other entries by now.
            if (c.index >= static_cast<int>(d->options.size()))
                return fail(&c, kScriptError,
                            "select " + c.name + ": no entry " + std::to_string(c.index));
            d->setValue(c.index);
            return true;
        }
        case ScriptOp::Page: {
            for (ScrollSnap* s : scene.FindObjectsOfType<ScrollSnap>()) {
                // The first carousel on screen takes the command, and its own page count decides
                // whether the page exists.
                if (!shownOnScreen(*s)) continue;
                if (c.index >= s->pageCount)
                    return fail(&c, kScriptError,
                                "page " + std::to_string(c.index) + ": the carousel has " +
                                    std::to_string(s->pageCount) + " pages");
                s->GoToScreen(c.index);
                return true;
            }
            return fail(
                &c, kScriptError,
                "page: no carousel is shown now (screens: " + joinNames(shownScreens(scene)) + ")");
        }
        case ScriptOp::Hold: {
            // A new hold of an axis lifts the finger that held it before.
            for (auto it = held_.begin(); it != held_.end(); ++it)
                if (it->key == Key::Unknown && it->axis == c.name) {
                    release(scene, *it);
                    // Erasing invalidates the iterator, so the loop has to stop here. One match is
                    // enough, because every new hold clears the earlier one and an axis never has
                    // two.
                    held_.erase(it);
                    break;
                }
            Held h;
            h.until = now + c.seconds;
            h.axis = c.name;
            // A button is chosen below by exact comparison of axis and value. If the buttons carry
            // 1 and -1, a hold of 0.5 finds none and is applied like a stick.
            h.value = static_cast<float>(c.value);
            for (AxisTouchButton* b : scene.FindObjectsOfType<AxisTouchButton>(true))
                if (b->axisName == c.name && b->axisValue == h.value) h.button = b;
            if (AxisTouchButton* b = h.button.get()) {
                // A finger on the on-screen button: its own ramp and pedal flag.
                b->OnPointerDown();
            } else if (c.name == "Vertical" && h.value != 0) {
                if (VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true)) {
                    (h.value > 0 ? vm->isAcc : vm->isBrk) = true;
                    // Remembered so that release lowers the flag again when the hold ends.
                    h.pedal = true;
                }
            }
            // For a hold without a button, the axis value itself is not written here; applyHeld
            // does that later in the same beforeFrame call.
            held_.push_back(std::move(h));
            return true;
        }
        case ScriptOp::KeyHold: {
            // The earlier hold is dropped without lifting the key, so its end time no longer
            // counts. A key held for 2 s at 1.0 and again at 2.0 comes up at 4.0, not at 3.0.
            std::erase_if(held_, [&](const Held& h) { return h.key == c.key; });
            Held h;
            h.until = now + c.seconds;
            h.key = c.key;
            in.setKey(c.key, true);
            held_.push_back(std::move(h));
            return true;
        }
        case ScriptOp::Pause:
            scene.sendApplicationPause(true);
            return true;
        case ScriptOp::Resume:
            scene.sendApplicationPause(false);
            return true;
        case ScriptOp::DumpUi:
            out_ << dumpUi(scene) << std::endl;
            return true;
        case ScriptOp::Screenshot:
            // The callback is optional, and calling an empty std::function would throw.
            if (!picture)
                return fail(&c, kCheckFailed, "screenshot: this run cannot make pictures");
            if (!picture(c.name, why))
                return fail(&c, kCheckFailed, "screenshot " + c.name + ": " + why);
            return true;
        case ScriptOp::Quit:
            // Stops with the exit code untouched; finish recognises quit as the last command run
            // and does not report the lines after it.
            stopped_ = true;
            return false;
        case ScriptOp::ExpectScreen: {
            const auto shown = shownScreens(scene);
            if (std::find(shown.begin(), shown.end(), c.name) != shown.end()) return true;
            return fail(
                &c, kCheckFailed,
                "expect-screen " + c.name + ": not shown (screens: " + joinNames(shown) + ")");
        }
        case ScriptOp::ExpectLabel: {
            std::vector<std::string> texts;
            for (const Text* t : named<Text>(scene, c.name)) {
                if (!shownOnScreen(*t)) continue;
                // One shown label with exactly this text is enough. The texts of the others are
                // collected for the failure message.
                if (t->text == c.text) return true;
                texts.push_back(quoted(t->text));
            }
            return fail(
                &c, kCheckFailed,
                "expect-label " + c.name + ": expected " + quoted(c.text) + ", " +
                    (texts.empty() ? "no such label is shown" : "shows " + joinNames(texts)));
        }
        case ScriptOp::WaitScreen: {
            const auto shown = shownScreens(scene);
            // A screen that is already up completes the command at once, so later commands can
            // still run in this frame.
            if (std::find(shown.begin(), shown.end(), c.name) != shown.end()) return true;
            // Points into script_.commands, so that list must not change while a wait is pending.
            waiting_ = &c;
            waitUntil_ = now + c.seconds;
            return true;
        }
        case ScriptOp::TeleportFinish:
            // On success the || skips fail; otherwise `why` supplies the reason and fail returns
            // false.
            return dev::teleportToFinish(scene, why) ||
                   fail(&c, kScriptError, "teleport finish: " + why);
        case ScriptOp::TeleportHazard:
            return dev::teleportToHazard(scene, c.name, why) ||
                   fail(&c, kScriptError, "teleport hazard " + c.name + ": " + why);
        case ScriptOp::TeleportBehind:
            return dev::teleportBehindVehicle(scene, static_cast<float>(c.value), why) ||
                   fail(&c, kScriptError, "teleport behind-vehicle: " + why);
        case ScriptOp::SetTime:
            return dev::setTripTime(scene, static_cast<float>(c.value), why) ||
                   fail(&c, kScriptError, "set-time: " + why);
    }
    return true;
}

// The order of the steps matters: holds expire before new commands run, and held axes are applied
// last so that a hold begun in this frame already counts. Once it has returned false, later calls
// do so too.
bool ScriptRunner::beforeFrame(Scene& scene, const PictureFn& picture) {
    if (stopped_) return false;
    if (!validated_) {
        validated_ = true;
        if (!validate(scene)) return false;
    }
    const double now = scene.time().time;
    // Any change of game time resets the count. Unchanged frames are counted only when the run
    // ends with the script and something depends on the clock, and the 600th such frame gives up.
    // seenTime_ starts at -1, so a first frame at time 0 counts as a change.
    if (now != seenTime_) {
        seenTime_ = now;
        stalled_ = 0;
    } else if (endWithScript_ && waitsForGameTime() && ++stalled_ >= kStalledFrames) {
        // Headless, nothing else will ever resume the game: say so instead of running on.
        const ScriptCommand* c = waiting_                          ? waiting_
                                 : next_ < script_.commands.size() ? &script_.commands[next_]
                                                                   : nullptr;
        // Names the pending wait if there is one, else the next command; when only holds are left,
        // no line is given.
        return fail(c, kScriptError,
                    "waits for game time, but the game time has stopped (paused?); resume it "
                    "first or wait for a frame (at fN)");
    }

    for (auto it = held_.begin(); it != held_.end();) {
        // A hold of 1 s begun at 2.0 is let go at 3.0, before any command due at 3.0 runs.
        if (now + kTimeSlack >= it->until) {
            release(scene, *it);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }

    if (waiting_) {
        const auto shown = shownScreens(scene);
        // The screen is tested before the time limit, so one that appears on the very last frame
        // still passes.
        if (std::find(shown.begin(), shown.end(), waiting_->name) != shown.end()) {
            waiting_ = nullptr;
            markDone(scene);
        } else if (now + kTimeSlack >= waitUntil_) {
            return fail(waiting_, kCheckFailed,
                        "wait-screen " + waiting_->name + ": not shown within " +
                            std::to_string(waiting_->seconds) + " s (screens: " + joinNames(shown) +
                            ")");
        }
    }
    // Several commands may run in one frame. next_ moves on before the command runs, so none runs
    // twice and finish can find the last one at next_ - 1.
    while (!waiting_ && next_ < script_.commands.size() && due(scene, script_.commands[next_])) {
        if (!run(scene, script_.commands[next_++], picture)) return false;
        // A wait is not done yet at this point; it is marked when its screen shows, and relative
        // times count from then.
        if (!waiting_) markDone(scene);
    }

    applyHeld(scene);
    // In the window the game carries on after the script is through, and later calls simply find
    // nothing due.
    if (endWithScript_ && finished()) {
        stopped_ = true;
        return false;
    }
    return true;
}

void ScriptRunner::markDone(const Scene& scene) {
    doneTime_ = scene.time().time;
    doneFrame_ = scene.time().frameCount;
}

bool ScriptRunner::finished() const {
    return next_ >= script_.commands.size() && held_.empty() && !waiting_;
}

int ScriptRunner::finish() {
    // Nothing to add if an error was already reported, if everything ran and was let go, or if
    // quit ended the run.
    if (code_ != kOk || finished() ||
        (stopped_ && next_ > 0 && script_.commands[next_ - 1].op == ScriptOp::Quit))
        return code_;
    // Being here with no wait and no command left means that held_ is not empty, which is what the
    // message without a line number reports.
    const ScriptCommand* c = waiting_                          ? waiting_
                             : next_ < script_.commands.size() ? &script_.commands[next_]
                                                               : nullptr;
    if (c)
        fail(c, kCheckFailed, "the run ended before this line was done");
    else
        fail(nullptr, kCheckFailed, "the run ended while keys or axes were still held");
    return code_;
}

}  // namespace tv
