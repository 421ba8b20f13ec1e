/*
 * Turns SDL game controllers into one merged pad state, and drives a scripted virtual joystick
 * that enters through the same SDL path as real hardware. Mapping lines are filtered and handed to
 * SDL first; a joystick that then counts as a controller is opened, by the scan after loading or
 * by its device event, and kept under its instance id until its removal event. Reading polls the
 * open handles afresh, so pending events should be handled before it. For the virtual pad, the
 * feed cuts file input into lines and each line becomes SDL virtual joystick calls.
 */
#include "platform/backends/sdl_gl/pads.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/files.h"
#include "platform/log.h"

namespace tv::gl {

namespace {
// A carriage return is dropped at the back, so files with CRLF line ends parse like the others.
// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value of "platform:" in a mapping line, or empty.
std::string_view platformOf(std::string_view line) {
    const auto at = line.find("platform:");
    if (at == std::string_view::npos) return {};
    // Skips the 9 characters of "platform:"; with no comma after it, the value runs to the end of
    // the line.
    std::string_view rest = line.substr(at + 9);
    return rest.substr(0, rest.find(','));
}

// Stick values near the centre read as 0; the rest is stretched back to -1..1.
float deadZoned(Sint16 raw, float zone) {
    // The raw range is lopsided: -32768 / 32767 falls just below -1, hence the clamp.
    float v = std::clamp(float(raw) / 32767.0f, -1.0f, 1.0f);
    if (std::abs(v) < zone) return 0;
    // Taking the zone off first makes the output start from 0 at its edge instead of jumping. With
    // zone 0.15, a raw 16384 is about 0.5 and gives (0.5 - 0.15) / 0.85, about 0.41; full
    // deflection still gives 1.
    return (v - std::copysign(zone, v)) / (1 - zone);
}

constexpr std::pair<SDL_GameControllerAxis, PadAxis> kAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, PadAxis::LeftX},
    {SDL_CONTROLLER_AXIS_LEFTY, PadAxis::LeftY},
    {SDL_CONTROLLER_AXIS_RIGHTX, PadAxis::RightX},
    {SDL_CONTROLLER_AXIS_RIGHTY, PadAxis::RightY},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadAxis::TriggerLeft},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadAxis::TriggerRight},
};
constexpr std::pair<SDL_GameControllerButton, PadButton> kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadButton::South},
    {SDL_CONTROLLER_BUTTON_B, PadButton::East},
    {SDL_CONTROLLER_BUTTON_X, PadButton::West},
    {SDL_CONTROLLER_BUTTON_Y, PadButton::North},
    {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
    {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::RightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpadRight},
};
}  // namespace

int addPadMappings(std::string_view text, std::string_view from) {
    const std::string_view here = SDL_GetPlatform();
    int added = 0, lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        // Without a final newline, npos as the length takes the rest of the text, so the last line
        // still counts.
        const std::string_view line =
            trimmed(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Counted before blank and comment lines are skipped, so the number in the log matches the
        // line in the source.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        // A line that names no platform is taken on every platform.
        if (const auto p = platformOf(line); !p.empty() && p != here) continue;
        // SDL takes a line with a GUID and a name and nothing mapped; such a pad would read
        // as a pad with no buttons.
        const bool mapsSomething = std::count(line.begin(), line.end(), ',') >= 2 &&
                                   line.find(':') != std::string_view::npos;
        // SDL returns 1 for a new mapping and 0 for an updated one, so both count as added; -1 is
        // a failure. The copy into a string supplies the terminator that a view lacks.
        if (mapsSomething && SDL_GameControllerAddMapping(std::string(line).c_str()) >= 0) {
            ++added;
            continue;
        }
        // SDL's error text is added only when SDL was asked about this line; otherwise it could be
        // left over from an earlier call.
        Log::warning(std::string(from) + " line " + std::to_string(lineNo) +
                     ": not a game pad mapping, skipped" +
                     (mapsSomething ? std::string(" (") + SDL_GetError() + ")" : std::string()));
    }
    return added;
}

int addPadMappingsFromFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The overload with an error code does not throw, so a path that cannot be examined also ends
    // here with 0.
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    std::string err;
    const auto text = files::readText(file, &err, 4u << 20);
    if (!text) {
        Log::warning("game pad mappings " + file.string() + ": " + err);
        return 0;
    }
    const int n = addPadMappings(*text, file.filename().string());
    Log::info("game pad mappings: " + std::to_string(n) + " from " + file.string());
    return n;
}

PadSubsystem::PadSubsystem() {
    // SDL counts subsystem starts, so this one can overlap another owner's. The destructor gives
    // back a start only if it succeeded, which keeps the count balanced.
    ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!ok_) Log::warning(std::string("no game pads: ") + SDL_GetError());
}

PadSubsystem::~PadSubsystem() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Pads::~Pads() {
    // Pads removed earlier were closed and erased in handle(), so what is left here is closed
    // exactly once.
    for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
}

void Pads::loadMappings(const std::vector<std::filesystem::path>& files) {
    for (const auto& f : files) addPadMappingsFromFile(f);
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) {
        const int n = addPadMappings(env, "SDL_GAMECONTROLLERCONFIG");
        Log::info("game pad mappings: " + std::to_string(n) + " from SDL_GAMECONTROLLERCONFIG");
    }
    // SDL announces no joystick that a new mapping has made a pad.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) open(i);
}

void Pads::open(int deviceIndex) {
    // A device index is just a position in SDL's current list and shifts as devices come and go;
    // the instance id stays with the connection. The same pad can arrive twice, from the scan in
    // loadMappings() and from its own added event.
    if (open_.count(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        Log::warning(std::string("a game pad could not be opened: ") + SDL_GetError());
        return;
    }
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // Opening a pad that is already open raises SDL's reference count, so a duplicate must be
    // closed again to drop the extra reference.
    if (!open_.emplace(id, pad).second) {
        SDL_GameControllerClose(pad);
        return;
    }
    const char* name = SDL_GameControllerName(pad);
    Log::info(std::string("game pad connected: ") + (name ? name : "(no name)"));
}

bool Pads::handle(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        // SDL puts a device index in `which` for an added pad, but an instance id for a removed
        // one; that is why removal can search the map directly.
        open(e.cdevice.which);
        return true;
    }
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        if (auto it = open_.find(e.cdevice.which); it != open_.end()) {
            // The name belongs to the open controller, so it is read and logged before the close.
            const char* name = SDL_GameControllerName(it->second);
            Log::info(std::string("game pad disconnected: ") + (name ? name : "(no name)"));
            SDL_GameControllerClose(it->second);
            open_.erase(it);
        }
        return true;
    }
    // A remap leaves the set of open pads as it is, so the event is claimed without further work.
    return e.type == SDL_CONTROLLERDEVICEREMAPPED;
}

void Pads::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void Pads::read(Input& in) const {
    in.clearPad();
    // The labels of the pad that came in first (one pad at a time is the usual case).
    if (!open_.empty()) {
        // The map is ordered by instance id and SDL hands these out in rising order, so begin() is
        // the earliest connection still open. With no pad open, this block leaves padStyle alone.
        const SDL_GameControllerType t = SDL_GameControllerGetType(open_.begin()->second);
        const bool ps = t == SDL_CONTROLLER_TYPE_PS3 || t == SDL_CONTROLLER_TYPE_PS4 ||
                        t == SDL_CONTROLLER_TYPE_PS5;
        in.padStyle = ps ? PadStyle::PlayStation : PadStyle::Standard;
    }
    for (auto& [id, pad] : open_) {
        for (auto [sdl, axis] : kAxes) {
            const bool trigger = axis == PadAxis::TriggerLeft || axis == PadAxis::TriggerRight;
            // Triggers get the smaller zone. At a quarter pull the result is (0.25 - 0.05) / 0.95,
            // about 0.21.
            const float v = deadZoned(SDL_GameControllerGetAxis(pad, sdl), trigger ? 0.05f : 0.15f);
            // Strength is compared without the sign, but the signed value is stored: -0.8 on one
            // pad beats 0.5 on another and stays -0.8. On a tie the earlier pad's value stands.
            if (std::abs(v) > std::abs(in.pad(axis)))
                in.setPad(axis, trigger ? std::max(v, 0.0f) : v);
        }
        // Buttons are only ever set here, so an idle pad cannot release what another pad holds.
        for (auto [sdl, button] : kButtons)
            if (SDL_GameControllerGetButton(pad, sdl)) in.setPadButton(button, true);
    }
}

std::vector<std::string> Pads::names() const {
    std::vector<std::string> out;
    for (auto& [id, pad] : open_) {
        const char* n = SDL_GameControllerName(pad);
        // A nameless pad still gets an entry, so the list is as long as count().
        out.emplace_back(n ? n : "");
    }
    return out;
}

namespace {
constexpr const char* kPadName = "Tarvock virtual pad";
constexpr const char* kRawName = "Tarvock virtual joystick";

struct VirtualName {
    std::string_view name;
    int index;  // SDL button or axis
};
// The indices go straight to the virtual joystick as raw button numbers, so they rely on it having
// SDL's controller numbering.
constexpr VirtualName kVirtualButtons[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"lb", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {"rb", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};
constexpr VirtualName kVirtualAxes[] = {
    {"leftx", SDL_CONTROLLER_AXIS_LEFTX},    {"lefty", SDL_CONTROLLER_AXIS_LEFTY},
    {"rightx", SDL_CONTROLLER_AXIS_RIGHTX},  {"righty", SDL_CONTROLLER_AXIS_RIGHTY},
    {"lt", SDL_CONTROLLER_AXIS_TRIGGERLEFT}, {"rt", SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
};

// The array size is deduced, so both tables share this search. Names must match exactly, case
// included; -1 means no match.
template <std::size_t N>
int lookup(const VirtualName (&table)[N], std::string_view name) {
    for (const VirtualName& v : table)
        if (v.name == name) return v.index;
    return -1;
}
}  // namespace

VirtualPad::~VirtualPad() {
    // With nothing plugged in, the command returns before it touches SDL.
    command("unplug");
}

std::string VirtualPad::mappingGuid() const {
    if (!joy_) return {};
    // A GUID prints as 32 hex digits plus the terminator. At two digits a byte, bytes 2-3 are
    // characters 4 to 7.
    char text[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joy_), text, sizeof text);
    // Bytes 2-3 hold a checksum of the name; mapping files leave it 0 to match any name.
    text[4] = text[5] = text[6] = text[7] = '0';
    return text;
}

bool VirtualPad::command(std::string_view line) {
    std::vector<std::string_view> w;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t sp = line.find(' ', pos);
        const std::string_view word =
            trimmed(line.substr(pos, sp == std::string_view::npos ? sp : sp - pos));
        // Doubled spaces yield empty words, which are dropped. Only a space separates words; a tab
        // between two letters stays inside the word.
        if (!word.empty()) w.push_back(word);
        pos = sp == std::string_view::npos ? line.size() : sp + 1;
    }
    // Returns false so that a failing branch can log and leave in one statement.
    auto bad = [&](const std::string& why) {
        Log::warning("virtual pad: " + why + ": '" + std::string(line) + "'");
        return false;
    };
    if (w.empty()) return true;
    if (w[0] == "plug" && (w.size() == 1 || (w.size() == 2 && (w[1] == "raw" || w[1] == "ps")))) {
        // Plugging twice changes nothing, even with another kind: "plug raw" after "plug" keeps
        // the first pad until it is unplugged.
        if (plugged()) return true;
        const bool raw = w.size() == 2 && w[1] == "raw";
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = raw ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With as many axes and buttons as SDL's controller enums have, the table indices are
        // valid raw numbers.
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = raw ? kRawName : kPadName;
        if (w.size() == 2 && w[1] == "ps") {  // SDL knows a pad's kind by its maker's ids
            d.vendor_id = 0x054c;
            d.product_id = 0x09cc;
        }
        // A failed attach returns a negative index, which leaves plugged() false, so a later
        // "plug" can try again.
        index_ = SDL_JoystickAttachVirtualEx(&d);
        if (index_ < 0) return bad(std::string("cannot attach: ") + SDL_GetError());
        joy_ = SDL_JoystickOpen(index_);
        // Triggers rest at their low end.
        for (int a : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
            SDL_JoystickSetVirtualAxis(joy_, a, -32768);
        // Kept because unplugging finds the device by name.
        name_ = d.name;
        Log::info("virtual pad plugged in");
        return true;
    }
    if (w[0] == "unplug" && w.size() == 1) {
        if (!plugged()) return true;
        if (joy_) SDL_JoystickClose(joy_);
        joy_ = nullptr;
        // The device index may have moved while other pads came and went.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickIsVirtual(i) && SDL_JoystickNameForIndex(i) &&
                SDL_JoystickNameForIndex(i) == name_) {
                // Detaching shifts the indices of later devices, so the loop stops at once.
                SDL_JoystickDetachVirtual(i);
                break;
            }
        index_ = -1;
        Log::info("virtual pad pulled out");
        return true;
    }
    // Everything below acts on the plugged joystick. An unknown word sent before "plug" is
    // therefore reported as not plugged in.
    if (!plugged()) return bad("not plugged in");
    if ((w[0] == "press" || w[0] == "release") && w.size() == 2) {
        const int b = lookup(kVirtualButtons, w[1]);
        if (b < 0) return bad("no such button");
        // The button keeps this state until another command changes it.
        SDL_JoystickSetVirtualButton(joy_, b, w[0] == "press" ? 1 : 0);
        return true;
    }
    if (w[0] == "axis" && w.size() == 3) {
        const int a = lookup(kVirtualAxes, w[1]);
        float v = 0;
        // from_chars ignores the locale and does not throw. The end check refuses trailing text
        // such as "0.5x", and isfinite refuses "inf" and "nan", which parse as floats.
        const auto [p, ec] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), v);
        if (a < 0 || ec != std::errc() || p != w[2].data() + w[2].size() || !std::isfinite(v))
            return bad("no such axis or value");
        // Triggers and sticks scale differently: trigger 0 becomes -32768, 0.25 becomes -16384 and
        // 1 becomes 32767, while stick 0.5 becomes 16384.
        const bool trigger =
            a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        // SDL maps a trigger's whole raw range onto 0..1.
        const float raw = trigger ? std::clamp(v, 0.0f, 1.0f) * 65535.0f - 32768.0f
                                  : std::clamp(v, -1.0f, 1.0f) * 32767.0f;
        // The clamps above keep the rounded value within Sint16, so the cast cannot overflow.
        SDL_JoystickSetVirtualAxis(joy_, a, static_cast<Sint16>(std::lround(raw)));
        return true;
    }
    return bad("unknown command");
}

VirtualPadFeed::VirtualPadFeed(std::filesystem::path path) : path_(std::move(path)) {
    // O_NONBLOCK lets a FIFO open at once with no writer, and keeps later reads from stalling the
    // frame.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) Log::error("virtual pad: cannot read " + path_.string());
}

VirtualPadFeed::~VirtualPadFeed() {
    if (fd_ >= 0) ::close(fd_);
}

void VirtualPadFeed::poll() {
    if (fd_ < 0) return;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // Zero is the end of the file or a FIFO without a writer; a negative result includes
        // having no data yet. Either way the descriptor stays open and the next poll tries again.
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
        if (pending_.size() > 1u << 16) pending_.clear();  // no line that long is a command
    }
    // After "press a\nrele" arrives, "press a" runs and "rele" stays in pending_ until its newline
    // comes.
    for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        // The view points into pending_, so the command has to finish before the erase below.
        pad_.command(std::string_view(pending_).substr(0, nl));
        pending_.erase(0, nl + 1);
    }
}

}  // namespace tv::gl
