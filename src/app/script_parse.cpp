/*
 * Turns the text of a script into a checked list of timed commands, or into an error with its line
 * number, and runs nothing. loadScript reads a file and hands it to parseScript, which goes line
 * by line: tokenize splits the line into words, parseScript reads the `at TIME` part itself, and
 * LineParser checks the arguments and fills in the same ScriptCommand. Word positions are fixed: 0
 * is `at`, 1 the time, 2 the command, 3 onward its arguments. The first failure ends the parse and
 * no partial script is returned.
 */
#include "app/script_parse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "content/city.h"
#include "content/menus.h"
#include "platform/files.h"
#include "platform/log.h"

namespace tv {

namespace {

constexpr double kDefaultWait = 10;  // s, wait-screen without a limit

struct KeyName {
    const char* name;
    Key key;
};
// Names stand in lower case because parse() looks them up with the lowered word; an upper-case
// letter here would make an entry unreachable.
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
    // tolower is undefined for negative values other than EOF, and a plain char above 127 can be
    // negative, hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string keyList() {
    std::string all;
    for (const KeyName& k : kKeys) all += (all.empty() ? "" : ", ") + std::string(k.name);
    return all;
}

// Words separated by blanks; "quoted words" keep their blanks and take \n \t \" \\.
// A # outside quotes ends the line.
bool tokenize(std::string_view line, std::vector<std::string>& out, std::string& why) {
    // A # or a quote counts only where a word starts: `a#b` is one word, while `"a"b` gives the
    // two words a and b. Words are appended, so out must come in empty.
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
                // A backslash that ends the line has nothing to escape and is kept as it is; the
                // line then fails as not closed.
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
        // A pair of quotes with nothing between them still gives a word, so later checks must
        // expect empty arguments.
        out.push_back(std::move(tok));
    }
    return true;
}

// Every number a script gives stays where the runner can add it to a clock and turn it into
// an int: no sum and no conversion can overflow.
constexpr double kMaxSeconds = 1e6;             // about 11 days of game time
constexpr std::int64_t kMaxFrame = 1000000000;  // 190 days of 60 frames a second
constexpr double kMaxSpeed = 1000;              // km/h

// The whole string must be a finite number. from_chars stops at the s of `5s`, so p is not end; it
// does accept `inf` and `nan`, which isfinite turns away. A leading + or blank is refused too.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Used with int for indexes and int64 for frames. `1.5` stops at the point and a value too large
// for T gives a range error, but `-1` passes, so callers test for negatives themselves.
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
    // Keeps references, so the words, the command and the reason must outlive the parser. parse()
    // reads w_[2] unchecked: the caller must pass at least three words.
    LineParser(const std::vector<std::string>& words, ScriptCommand& c, bool dev, std::string& why)
        : w_(words), c_(c), dev_(dev), why_(why) {}

    bool parse() {
        const std::string& cmd = w_[2];
        // Set before the checks, because args() and devOnly() put this word into their messages.
        c_.word = cmd;
        // args() has to come first in such a chain: it proves the word count before w_[3] or w_[4]
        // is read.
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
            // Key::Unknown, the field's default, doubles as the mark for not found. `Space` and
            // `SPACE` both match, while the stored name keeps the script's spelling.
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
            // args() counts an empty quoted word as an argument, so `screenshot ""` gets this far.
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
            // Four words mean no limit was given, five carry SECONDS. With three or six, args(2)
            // fails and supplies the message, so w_[3] exists at the return below.
            if (w_.size() == 4) {
                c_.seconds = kDefaultWait;
            } else if (!args(2, "SCREEN [SECONDS]") || !positive(w_[4], "SECONDS", c_.seconds)) {
                return false;
            }
            return screen(w_[3]) && set(ScriptOp::WaitScreen, w_[3]);
        }
        if (cmd == "teleport") return devOnly() && teleport();
        if (cmd == "set-time") {
            // Without dev the message is about --dev, whatever the arguments are. Zero is a valid
            // time here, so number() with its own range checks takes the place of positive().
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
    // Returns true so that it can close an && chain; the op is written only after the checks
    // before it have passed.
    bool set(ScriptOp op, std::string name = {}) {
        c_.op = op;
        c_.name = std::move(name);
        return true;
    }
    bool bad(std::string why) {
        why_ = std::move(why);
        return false;
    }
    // n counts the words after the command, and three stand before them: `at 5 key w 2` has 5
    // words, so n is 2. `at 5 quit now` gives "quit takes nothing, got more".
    bool args(std::size_t n, const char* form) {
        if (w_.size() == 3 + n) return true;
        return bad(c_.word + (n ? std::string(" needs ") + form : std::string(" takes nothing")) +
                   (w_.size() > 3 + n ? ", got more" : ""));
    }
    bool number(const std::string& s, const char* what, double& out) {
        return parseNumber(s, out) || bad("bad number '" + s + "' for " + what);
    }
    // Accepts values above 0 up to and including `most`. The default limit suits seconds; teleport
    // passes kMaxSpeed for a speed.
    bool positive(const std::string& s, const char* what, double& out, double most = kMaxSeconds) {
        if (!number(s, what, out)) return false;
        if (out > most)
            return bad(std::string(what) + " goes up to " + fixedText(most) + ", got '" + s + "'");
        return out > 0 || bad(std::string(what) + " must be above 0, got '" + s + "'");
    }
    // Goes through an integer because to_string of a double would print 1000 as 1000.000000.
    static std::string fixedText(double v) { return std::to_string(static_cast<std::int64_t>(v)); }
    // The only upper limit is that of int; whether a menu has an entry with this index is not
    // checked here.
    bool whole(const std::string& s, const char* what, int& out) {
        return (parseWhole(s, out) && out >= 0) ||
               bad("bad number '" + s + "' for " + what + " (a whole number from 0)");
    }
    // The match is exact, upper and lower case included, unlike that of key names.
    bool screen(const std::string& s) {
        const auto& names = screenNames();
        if (std::find(names.begin(), names.end(), s) == names.end())
            return bad("unknown screen '" + s + "' (screens: " + joinNames(names) + ")");
        return true;
    }
    bool devOnly() {
        return dev_ || bad(c_.word + " is a development command; run with --dev to use it");
    }
    bool teleport() {
        // The word count depends on the destination, so each branch checks its own instead of
        // calling args().
        if (w_.size() < 4) return bad("teleport needs finish, hazard TAG or behind-vehicle SPEED");
        const std::string& to = w_[3];
        if (to == "finish") {
            if (w_.size() != 4) return bad("teleport finish takes nothing more");
            c_.op = ScriptOp::TeleportFinish;
            return true;
        }
        if (to == "hazard") {
            if (w_.size() != 5) return bad("teleport hazard needs TAG (quote tags with blanks)");
            // Taken from the city's own list, so a tag added there is accepted here as well. The
            // copy into strings gives joinNames the vector it needs.
            std::vector<std::string> tags(std::begin(kCityHazardTags), std::end(kCityHazardTags));
            if (std::find(tags.begin(), tags.end(), w_[4]) == tags.end())
                return bad("unknown hazard tag '" + w_[4] + "' (tags: " + joinNames(tags) + ")");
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

std::string joinNames(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& s : names) all += (all.empty() ? "" : ", ") + s;
    return all.empty() ? "none" : all;
}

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
        // On a last line without a newline nl is npos, substr takes the rest and the loop ends.
        // `a\nb` and `a\nb\n` both count as two lines; an empty text gives a script without
        // commands.
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        // Set before the checks, so the failing returns below already carry the right line.
        err.line = lineNo;
        std::vector<std::string> words;
        if (!tokenize(line, words, err.reason)) return std::nullopt;
        // Blank and comment lines make no command but still count, which keeps line numbers equal
        // to those in an editor.
        if (words.empty()) continue;
        if (words[0] != "at" || words.size() < 3) {
            err.reason = "expected 'at TIME COMMAND', got '" + std::string(line) + "'";
            return std::nullopt;
        }
        ScriptCommand c;
        c.line = lineNo;
        // Cuts trailing blanks and the \r of a CRLF file; a comment after the command stays in.
        c.written = std::string(line.substr(0, line.find_last_not_of(" \t\r") + 1));
        std::string t = words[1];
        // The + comes off before the f is looked for, so `+f30` is frame 30 and `+2.5` is 2.5
        // seconds, both relative. A lone + leaves t empty and fails as a bad time.
        if (!t.empty() && t[0] == '+') {
            c.relative = true;
            t.erase(0, 1);
        }
        if (!t.empty() && t[0] == 'f') {
            c.atFrame = true;
            // A bare `f` leaves an empty string, which parseWhole refuses.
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
        // Commands keep the order of the text; their times are not compared with each other.
        script.commands.push_back(std::move(c));
    }
    // err.line has followed the loop, so success has to put it back to 0.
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

}  // namespace tv
