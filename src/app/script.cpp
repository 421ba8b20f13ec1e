#include "app/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ostream>

#include "app/dev_commands.h"
#include "app/dump_ui.h"
#include "content/city.h"
#include "content/menus.h"
#include "gameplay/VehsMonitor.h"
#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/render_backend.h"
#include "platform/ui.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/DriverSeat.h"

namespace tv {

// ---------------------------------------------------------------- parsing

namespace {

constexpr double kTimeSlack = 1e-4;  // s: float frame lengths add up a hair short
constexpr double kDefaultWait = 10;  // s, wait-screen without a limit

struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName kKeys[] = {
    {"up", Key::Up},
    {"down", Key::Down},
    {"left", Key::Left},
    {"right", Key::Right},
    {"w", Key::W},
    {"a", Key::A},
    {"s", Key::S},
    {"d", Key::D},
    {"space", Key::Space},
    {"escape", Key::Escape},
    {"enter", Key::Enter},
    {"tab", Key::Tab},
    {"f11", Key::F11},
    {"f12", Key::F12},
    {"p", Key::P},
    {"r", Key::R},
    {"m", Key::M},
    {"c", Key::C},
    {"backspace", Key::Backspace},
    {"shift", Key::Shift},
    {"b", Key::B},
    {"k", Key::K},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string keyList() {
    std::string all;
    for (const KeyName& k : kKeys) all += (all.empty() ? "" : ", ") + std::string(k.name);
    return all;
}

std::string join(const std::vector<std::string>& v) {
    std::string all;
    for (const std::string& s : v) all += (all.empty() ? "" : ", ") + s;
    return all.empty() ? "none" : all;
}

// Words separated by blanks; "quoted words" keep their blanks and take \n \t \" \\.
// A # outside quotes ends the line.
bool tokenize(std::string_view line, std::vector<std::string>& out, std::string& why) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        std::string tok;
        if (c == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                char ch = line[i];
                if (ch == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (ch == '\\' && i + 1 < line.size()) {
                    const char e = line[++i];
                    ch = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    if (e != 'n' && e != 't' && e != '"' && e != '\\') {
                        why = std::string("unknown escape \\") + e + " in a quoted argument";
                        return false;
                    }
                }
                tok += ch;
            }
            if (!closed) {
                why = "a quoted argument is not closed";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                tok += line[i++];
        }
        out.push_back(std::move(tok));
    }
    return true;
}

// Every number a script gives stays where the runner can add it to a clock and turn it into
// an int: no sum and no conversion can overflow.
constexpr double kMaxSeconds = 1e6;             // about 11 days of game time
constexpr std::int64_t kMaxFrame = 1000000000;  // 190 days of 60 frames a second
constexpr double kMaxSpeed = 1000;              // km/h

bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

template <class T>
bool parseWhole(const std::string& s, T& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// One line's words after `at TIME`; fills the command or says why not.
class LineParser {
  public:
    LineParser(const std::vector<std::string>& words, ScriptCommand& c, bool dev, std::string& why)
        : w_(words), c_(c), dev_(dev), why_(why) {}

    bool parse() {
        const std::string& cmd = w_[2];
        c_.word = cmd;
        if (cmd == "press") return args(1, "NAME") && set(ScriptOp::Press, w_[3]);
        if (cmd == "select")
            return args(2, "NAME INDEX") && whole(w_[4], "INDEX", c_.index) &&
                   set(ScriptOp::Select, w_[3]);
        if (cmd == "page")
            return args(1, "N") && whole(w_[3], "N", c_.index) && set(ScriptOp::Page);
        if (cmd == "hold") {
            if (!args(3, "AXIS VALUE SECONDS") || !number(w_[4], "VALUE", c_.value) ||
                !positive(w_[5], "SECONDS", c_.seconds))
                return false;
            if (c_.value < -1 || c_.value > 1)
                return bad("VALUE of an axis goes from -1 to 1, got '" + w_[4] + "'");
            return set(ScriptOp::Hold, w_[3]);
        }
        if (cmd == "key") {
            if (!args(2, "NAME SECONDS") || !positive(w_[4], "SECONDS", c_.seconds)) return false;
            const std::string k = lower(w_[3]);
            for (const KeyName& kn : kKeys)
                if (k == kn.name) c_.key = kn.key;
            if (c_.key == Key::Unknown)
                return bad("unknown key '" + w_[3] + "' (keys: " + keyList() + ")");
            return set(ScriptOp::KeyHold, w_[3]);
        }
        if (cmd == "pause") return args(0, "") && set(ScriptOp::Pause);
        if (cmd == "resume") return args(0, "") && set(ScriptOp::Resume);
        if (cmd == "dump-ui") return args(0, "") && set(ScriptOp::DumpUi);
        if (cmd == "quit") return args(0, "") && set(ScriptOp::Quit);
        if (cmd == "screenshot") {
            if (!args(1, "FILE")) return false;
            if (w_[3].empty()) return bad("screenshot needs a file name");
            return set(ScriptOp::Screenshot, w_[3]);
        }
        if (cmd == "expect-screen")
            return args(1, "SCREEN") && screen(w_[3]) && set(ScriptOp::ExpectScreen, w_[3]);
        if (cmd == "expect-label") {
            if (!args(2, "NAME TEXT")) return false;
            c_.text = w_[4];
            return set(ScriptOp::ExpectLabel, w_[3]);
        }
        if (cmd == "wait-screen") {
            if (w_.size() == 4) {
                c_.seconds = kDefaultWait;
            } else if (!args(2, "SCREEN [SECONDS]") || !positive(w_[4], "SECONDS", c_.seconds)) {
                return false;
            }
            return screen(w_[3]) && set(ScriptOp::WaitScreen, w_[3]);
        }
        if (cmd == "teleport") return devOnly() && teleport();
        if (cmd == "set-time") {
            if (!devOnly() || !args(1, "SECONDS") || !number(w_[3], "SECONDS", c_.value))
                return false;
            if (c_.value < 0) return bad("set-time needs seconds >= 0, got '" + w_[3] + "'");
            if (c_.value > kMaxSeconds)
                return bad("set-time goes up to " + fixedText(kMaxSeconds) + " seconds, got '" +
                           w_[3] + "'");
            c_.op = ScriptOp::SetTime;
            return true;
        }
        return bad("unknown command '" + cmd + "'");
    }

  private:
    bool set(ScriptOp op, std::string name = {}) {
        c_.op = op;
        c_.name = std::move(name);
        return true;
    }
    bool bad(std::string why) {
        why_ = std::move(why);
        return false;
    }
    bool args(std::size_t n, const char* form) {
        if (w_.size() == 3 + n) return true;
        return bad(c_.word + (n ? std::string(" needs ") + form : std::string(" takes nothing")) +
                   (w_.size() > 3 + n ? ", got more" : ""));
    }
    bool number(const std::string& s, const char* what, double& out) {
        return parseNumber(s, out) || bad("bad number '" + s + "' for " + what);
    }
    bool positive(const std::string& s, const char* what, double& out, double most = kMaxSeconds) {
        if (!number(s, what, out)) return false;
        if (out > most)
            return bad(std::string(what) + " goes up to " + fixedText(most) + ", got '" + s + "'");
        return out > 0 || bad(std::string(what) + " must be above 0, got '" + s + "'");
    }
    static std::string fixedText(double v) { return std::to_string(static_cast<std::int64_t>(v)); }
    bool whole(const std::string& s, const char* what, int& out) {
        return (parseWhole(s, out) && out >= 0) ||
               bad("bad number '" + s + "' for " + what + " (a whole number from 0)");
    }
    bool screen(const std::string& s) {
        const auto& names = screenNames();
        if (std::find(names.begin(), names.end(), s) == names.end())
            return bad("unknown screen '" + s + "' (screens: " + join(names) + ")");
        return true;
    }
    bool devOnly() {
        return dev_ || bad(c_.word + " is a development command; run with --dev to use it");
    }
    bool teleport() {
        if (w_.size() < 4) return bad("teleport needs finish, hazard TAG or behind-vehicle SPEED");
        const std::string& to = w_[3];
        if (to == "finish") {
            if (w_.size() != 4) return bad("teleport finish takes nothing more");
            c_.op = ScriptOp::TeleportFinish;
            return true;
        }
        if (to == "hazard") {
            if (w_.size() != 5) return bad("teleport hazard needs TAG (quote tags with blanks)");
            std::vector<std::string> tags(std::begin(kCityHazardTags), std::end(kCityHazardTags));
            if (std::find(tags.begin(), tags.end(), w_[4]) == tags.end())
                return bad("unknown hazard tag '" + w_[4] + "' (tags: " + join(tags) + ")");
            c_.name = w_[4];
            c_.op = ScriptOp::TeleportHazard;
            return true;
        }
        if (to == "behind-vehicle") {
            if (w_.size() != 5) return bad("teleport behind-vehicle needs SPEED (km/h)");
            if (!positive(w_[4], "SPEED", c_.value, kMaxSpeed)) return false;
            c_.op = ScriptOp::TeleportBehind;
            return true;
        }
        return bad("teleport goes to finish, hazard TAG or behind-vehicle SPEED, not '" + to + "'");
    }

    const std::vector<std::string>& w_;
    ScriptCommand& c_;
    bool dev_;
    std::string& why_;
};

}  // namespace

bool Script::takesPictures() const {
    return std::any_of(commands.begin(), commands.end(),
                       [](const ScriptCommand& c) { return c.op == ScriptOp::Screenshot; });
}

std::string ScriptError::message() const {
    return line > 0 ? source + " line " + std::to_string(line) + ": " + reason
                    : source + ": " + reason;
}

std::optional<Script> parseScript(std::string_view text, bool dev, ScriptError& err,
                                  std::string source) {
    Script script;
    script.source = source;
    err = ScriptError{source, 0, {}};
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        err.line = lineNo;
        std::vector<std::string> words;
        if (!tokenize(line, words, err.reason)) return std::nullopt;
        if (words.empty()) continue;
        if (words[0] != "at" || words.size() < 3) {
            err.reason = "expected 'at TIME COMMAND', got '" + std::string(line) + "'";
            return std::nullopt;
        }
        ScriptCommand c;
        c.line = lineNo;
        c.written = std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1));
        std::string t = words[1];
        if (!t.empty() && t[0] == '+') {
            c.relative = true;
            t.erase(0, 1);
        }
        if (!t.empty() && t[0] == 'f') {
            c.atFrame = true;
            if (!parseWhole(t.substr(1), c.atFrameNo) || c.atFrameNo < 0 ||
                c.atFrameNo > kMaxFrame) {
                err.reason = "bad frame '" + words[1] + "' (fN, N a whole number from 0 to " +
                             std::to_string(kMaxFrame) + ")";
                return std::nullopt;
            }
        } else if (!parseNumber(t, c.atSeconds) || c.atSeconds < 0 || c.atSeconds > kMaxSeconds) {
            err.reason =
                "bad time '" + words[1] +
                "' (seconds of game time from 0 to 1000000 or fN for frame N, each with a + for "
                "after the previous command)";
            return std::nullopt;
        }
        if (!LineParser(words, c, dev, err.reason).parse()) return std::nullopt;
        script.commands.push_back(std::move(c));
    }
    err = ScriptError{source, 0, {}};
    return script;
}

std::optional<Script> loadScript(const std::filesystem::path& file, bool dev, ScriptError& err) {
    std::string why;
    auto text = files::readText(file, &why, 4u << 20);
    if (!text) {
        err = ScriptError{file.string(), 0, "cannot read the script: " + why};
        return std::nullopt;
    }
    return parseScript(*text, dev, err, file.string());
}

// ---------------------------------------------------------------- pictures

struct OffscreenPictures::Impl {
    Platform* platform = nullptr;
    std::unique_ptr<gl::EglContext> context;
    std::unique_ptr<gl::GlRenderer> renderer;  // released before its context
};

std::unique_ptr<OffscreenPictures> OffscreenPictures::open(Platform& platform, std::string& err) {
    std::unique_ptr<OffscreenPictures> p(new OffscreenPictures);
    p->impl_ = std::make_unique<Impl>();
    p->impl_->platform = &platform;
    p->impl_->context = gl::EglContext::create(&err);
    if (!p->impl_->context) {
        err = "no off-screen OpenGL: " + err;
        return nullptr;
    }
    p->impl_->renderer = std::make_unique<gl::GlRenderer>(platform);
    if (!p->impl_->renderer->ok()) {
        err = "the renderer did not start (see the log)";
        return nullptr;
    }
    return p;
}

OffscreenPictures::~OffscreenPictures() = default;

void OffscreenPictures::attach(Scene& scene) {
    scene.emplaceSystem<RenderSystem>(impl_->renderer.get());
}

void OffscreenPictures::afterFrame(Scene& scene) {
    impl_->renderer->update(scene);
}

bool OffscreenPictures::write(Scene& scene, const std::string& file, std::string& err) {
    const Screen& s = impl_->platform->screen;
    RgbImage img;
    std::vector<std::uint8_t> png;
    if (!impl_->renderer->drawToImage(scene, s.width, s.height, img) ||
        (png = encodePng(img)).empty()) {
        err = "the picture could not be made";
        return false;
    }
    return files::writeAtomic(file, png, &err);
}

// ---------------------------------------------------------------- running

namespace {

template <class T>
std::vector<T*> named(const Scene& scene, const std::string& name) {
    std::vector<T*> out;
    for (T* c : scene.FindObjectsOfType<T>(true))
        if (c->gameObject().name() == name) out.push_back(c);
    return out;
}

template <class T>
T* shownNamed(const Scene& scene, const std::string& name) {
    for (T* c : named<T>(scene, name))
        if (shownOnScreen(*c)) return c;
    return nullptr;
}

std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '\n' ? std::string("\\n") : std::string(1, c);
    return q + "\"";
}

}  // namespace

ScriptRunner::ScriptRunner(Script script, std::ostream& out, std::ostream& err, bool endWithScript)
    : script_(std::move(script)), out_(out), err_(err), endWithScript_(endWithScript) {}

ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::fail(const ScriptCommand* c, int code, const std::string& reason) {
    code_ = code;
    stopped_ = true;
    err_ << "tarvock: " << script_.source;
    if (c) err_ << " line " << c->line;
    err_ << ": " << reason << std::endl;
    return false;
}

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
                if (c.index >= static_cast<int>(d.front()->options.size()))
                    return fail(&c, kScriptError,
                                "drop-down '" + c.name + "' has " +
                                    std::to_string(d.front()->options.size()) + " entries, no " +
                                    std::to_string(c.index));
                break;
            }
            case ScriptOp::Page: {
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
                bool known = scene.platform().input.AxisExists(c.name);
                for (const AxisTouchButton* b : scene.FindObjectsOfType<AxisTouchButton>(true))
                    known = known || b->axisName == c.name;
                if (!known)
                    return fail(&c, kScriptError, "the game has no axis named '" + c.name + "'");
                break;
            }
            default:
                break;
        }
    }
    return true;
}

bool ScriptRunner::due(const Scene& scene, const ScriptCommand& c) const {
    const Time& t = scene.time();
    if (c.atFrame) return t.frameCount >= c.atFrameNo + (c.relative ? doneFrame_ : 0);
    return t.time + kTimeSlack >= c.atSeconds + (c.relative ? doneTime_ : 0.0);
}

bool ScriptRunner::waitsForGameTime() const {
    if (waiting_ || !held_.empty()) return true;
    return next_ < script_.commands.size() && !script_.commands[next_].atFrame;
}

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
    if (h.pedal)
        if (VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true))
            (h.value > 0 ? vm->isAcc : vm->isBrk) = false;
}

void ScriptRunner::applyHeld(Scene& scene) {
    // A value no on-screen button holds is set like a stick: every frame, before the physics
    // steps read it. With a vehicle out it goes through the vehicle's seat, which keeps what
    // held buttons give the other axis.
    Input& in = scene.platform().input;
    VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true);
    DriverSeat* seat = DriverSeat::driven(vm);
    DriverInput di;
    const float v = in.GetAxis("Vertical");
    di.steering = in.GetAxis("Horizontal");
    di.throttle = std::max(v, 0.0f);
    di.brake = std::max(-v, 0.0f);
    di.isAcc = vm && vm->isAcc;
    di.isBrk = vm && vm->isBrk;
    bool sticks = false;
    for (const Held& h : held_) {
        if (h.key != Key::Unknown || h.button) continue;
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
    if (sticks)
        seat->write(DriverWriter::Script, di);
    else if (seat && seat->writer() == DriverWriter::Script)
        seat->release(DriverWriter::Script, false);
}

bool ScriptRunner::run(Scene& scene, const ScriptCommand& c, const PictureFn& picture) {
    Log::info(script_.source + " line " + std::to_string(c.line) + ": " + c.written);
    const double now = scene.time().time;
    Input& in = scene.platform().input;
    std::string why;
    switch (c.op) {
        case ScriptOp::Press: {
            if (Button* b = shownNamed<Button>(scene, c.name)) {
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
            return fail(
                &c, kScriptError,
                "press " + c.name + ": not shown now (screens: " + join(shownScreens(scene)) + ")");
        }
        case ScriptOp::Select: {
            Dropdown* d = shownNamed<Dropdown>(scene, c.name);
            if (!d)
                return fail(&c, kScriptError,
                            "select " + c.name +
                                ": not shown now (screens: " + join(shownScreens(scene)) + ")");
            if (c.index >= static_cast<int>(d->options.size()))
                return fail(&c, kScriptError,
                            "select " + c.name + ": no entry " + std::to_string(c.index));
            d->setValue(c.index);
            return true;
        }
        case ScriptOp::Page: {
            for (ScrollSnap* s : scene.FindObjectsOfType<ScrollSnap>()) {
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
                "page: no carousel is shown now (screens: " + join(shownScreens(scene)) + ")");
        }
        case ScriptOp::Hold: {
            // A new hold of an axis lifts the finger that held it before.
            for (auto it = held_.begin(); it != held_.end(); ++it)
                if (it->key == Key::Unknown && it->axis == c.name) {
                    release(scene, *it);
                    held_.erase(it);
                    break;
                }
            Held h;
            h.until = now + c.seconds;
            h.axis = c.name;
            h.value = static_cast<float>(c.value);
            for (AxisTouchButton* b : scene.FindObjectsOfType<AxisTouchButton>(true))
                if (b->axisName == c.name && b->axisValue == h.value) h.button = b;
            if (AxisTouchButton* b = h.button.get()) {
                // A finger on the on-screen button: its own ramp and pedal flag.
                b->OnPointerDown();
            } else if (c.name == "Vertical" && h.value != 0) {
                if (VehsMonitor* vm = scene.FindObjectOfType<VehsMonitor>(true)) {
                    (h.value > 0 ? vm->isAcc : vm->isBrk) = true;
                    h.pedal = true;
                }
            }
            held_.push_back(std::move(h));
            return true;
        }
        case ScriptOp::KeyHold: {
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
            if (!picture)
                return fail(&c, kCheckFailed, "screenshot: this run cannot make pictures");
            if (!picture(c.name, why))
                return fail(&c, kCheckFailed, "screenshot " + c.name + ": " + why);
            return true;
        case ScriptOp::Quit:
            stopped_ = true;
            return false;
        case ScriptOp::ExpectScreen: {
            const auto shown = shownScreens(scene);
            if (std::find(shown.begin(), shown.end(), c.name) != shown.end()) return true;
            return fail(&c, kCheckFailed,
                        "expect-screen " + c.name + ": not shown (screens: " + join(shown) + ")");
        }
        case ScriptOp::ExpectLabel: {
            std::vector<std::string> texts;
            for (const Text* t : named<Text>(scene, c.name)) {
                if (!shownOnScreen(*t)) continue;
                if (t->text == c.text) return true;
                texts.push_back(quoted(t->text));
            }
            return fail(&c, kCheckFailed,
                        "expect-label " + c.name + ": expected " + quoted(c.text) + ", " +
                            (texts.empty() ? "no such label is shown" : "shows " + join(texts)));
        }
        case ScriptOp::WaitScreen: {
            const auto shown = shownScreens(scene);
            if (std::find(shown.begin(), shown.end(), c.name) != shown.end()) return true;
            waiting_ = &c;
            waitUntil_ = now + c.seconds;
            return true;
        }
        case ScriptOp::TeleportFinish:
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

bool ScriptRunner::beforeFrame(Scene& scene, const PictureFn& picture) {
    if (stopped_) return false;
    if (!validated_) {
        validated_ = true;
        if (!validate(scene)) return false;
    }
    const double now = scene.time().time;
    if (now != seenTime_) {
        seenTime_ = now;
        stalled_ = 0;
    } else if (endWithScript_ && waitsForGameTime() && ++stalled_ >= kStalledFrames) {
        // Headless, nothing else will ever resume the game: say so instead of running on.
        const ScriptCommand* c = waiting_                          ? waiting_
                                 : next_ < script_.commands.size() ? &script_.commands[next_]
                                                                   : nullptr;
        return fail(c, kScriptError,
                    "waits for game time, but the game time has stopped (paused?); resume it "
                    "first or wait for a frame (at fN)");
    }

    for (auto it = held_.begin(); it != held_.end();) {
        if (now + kTimeSlack >= it->until) {
            release(scene, *it);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }

    if (waiting_) {
        const auto shown = shownScreens(scene);
        if (std::find(shown.begin(), shown.end(), waiting_->name) != shown.end()) {
            waiting_ = nullptr;
            markDone(scene);
        } else if (now + kTimeSlack >= waitUntil_) {
            return fail(waiting_, kCheckFailed,
                        "wait-screen " + waiting_->name + ": not shown within " +
                            std::to_string(waiting_->seconds) + " s (screens: " + join(shown) +
                            ")");
        }
    }
    while (!waiting_ && next_ < script_.commands.size() && due(scene, script_.commands[next_])) {
        if (!run(scene, script_.commands[next_++], picture)) return false;
        if (!waiting_) markDone(scene);
    }

    applyHeld(scene);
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
    if (code_ != kOk || finished() ||
        (stopped_ && next_ > 0 && script_.commands[next_ - 1].op == ScriptOp::Quit))
        return code_;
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
