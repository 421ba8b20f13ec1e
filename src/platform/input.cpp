/*
 * Keeps per-frame key and pad state and turns it into driving actions through a table of bindings,
 * each pairing one action with one key, pad button or half axis. Settings text is parsed into such
 * a table, topped up from the defaults, edited by the rebinding code and written back as text.
 * While a game runs, the action queries scan the table and test each matching row against the
 * current input. The frame's clearing step has to run before that frame's events are fed in, or
 * its press and release edges are lost.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/log.h"

namespace tv {

// Finds the axis, or creates it on first use, so asking for an unknown name never fails. The
// object lives behind a unique_ptr, so the reference stays good while other axes are added, until
// this name is unregistered.
VirtualAxis& Input::axis(std::string_view name) {
    auto it = axes_.find(name);
    if (it == axes_.end())
        it = axes_.emplace(std::string(name), std::make_unique<VirtualAxis>(std::string(name)))
                 .first;
    return *it->second;
}

// Destroys the axis, leaving earlier references to it dangling; an unknown name is ignored. A
// later axis() call with the same name builds a fresh one.
void Input::UnRegisterVirtualAxis(std::string_view name) {
    auto it = axes_.find(name);
    if (it != axes_.end()) axes_.erase(it);
}

// Drops what belongs to one frame only: key edges, pointers and wheel. Held keys stay, since they
// last until their release arrives.
void Input::beginFrame() {
    pressed_.clear();
    released_.clear();
    pointers_.clear();
    wheel = 0;
}

// Records an edge only when the held set really changes, so a repeated down event for a held key
// is not a new press. A key that goes down and up within one frame ends up in both edge sets but
// not in the held one.
void Input::setKey(Key k, bool down) {
    if (down) {
        if (held_.insert(k).second) pressed_.insert(k);
    } else {
        if (held_.erase(k)) released_.insert(k);
    }
}

// These words are shown to the player and are also the action part of the saved settings text, so
// changing one makes older saved entries for it unreadable.
const char* actionName(DriveAction a) {
    switch (a) {
        case DriveAction::Throttle:
            return "throttle";
        case DriveAction::Reverse:
            return "reverse";
        case DriveAction::SteerLeft:
            return "steer left";
        case DriveAction::SteerRight:
            return "steer right";
        default:
            return "?";
    }
}

namespace {
struct KeyText {
    Key key;
    const char* name;
};
// The names serve both display and settings text. A key missing here shows as "?" and cannot be
// read back from settings.
constexpr KeyText kKeyNames[] = {
    {Key::Up, "Up"},
    {Key::Down, "Down"},
    {Key::Left, "Left"},
    {Key::Right, "Right"},
    {Key::Space, "Space"},
    {Key::Escape, "Escape"},
    {Key::Enter, "Enter"},
    {Key::Tab, "Tab"},
    {Key::F11, "F11"},
    {Key::F12, "F12"},
    {Key::Backspace, "Backspace"},
    {Key::Shift, "Shift"},
    {Key::Ctrl, "Ctrl"},
    {Key::Alt, "Alt"},
    {Key::Insert, "Insert"},
    {Key::Delete, "Delete"},
    {Key::Home, "Home"},
    {Key::End, "End"},
    {Key::PageUp, "Page Up"},
    {Key::PageDown, "Page Down"},
    {Key::A, "A"},
    {Key::B, "B"},
    {Key::C, "C"},
    {Key::D, "D"},
    {Key::E, "E"},
    {Key::F, "F"},
    {Key::G, "G"},
    {Key::H, "H"},
    {Key::I, "I"},
    {Key::J, "J"},
    {Key::K, "K"},
    {Key::L, "L"},
    {Key::M, "M"},
    {Key::N, "N"},
    {Key::O, "O"},
    {Key::P, "P"},
    {Key::Q, "Q"},
    {Key::R, "R"},
    {Key::S, "S"},
    {Key::T, "T"},
    {Key::U, "U"},
    {Key::V, "V"},
    {Key::W, "W"},
    {Key::X, "X"},
    {Key::Y, "Y"},
    {Key::Z, "Z"},
    {Key::Num0, "0"},
    {Key::Num1, "1"},
    {Key::Num2, "2"},
    {Key::Num3, "3"},
    {Key::Num4, "4"},
    {Key::Num5, "5"},
    {Key::Num6, "6"},
    {Key::Num7, "7"},
    {Key::Num8, "8"},
    {Key::Num9, "9"},
};

// Settings ids of the pad's inputs (kept apart from the names shown, which may change).
constexpr const char* kButtonIds[] = {"South",  "East",     "West",     "North",
                                      "Back",   "Start",    "LB",       "RB",
                                      "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};
constexpr const char* kButtonNames[] = {"A",        "B",          "X",          "Y",
                                        "Back",     "Start",      "LB",         "RB",
                                        "D-pad up", "D-pad down", "D-pad left", "D-pad right"};
constexpr const char* kAxisIds[] = {"LeftX",  "LeftY",       "RightX",
                                    "RightY", "TriggerLeft", "TriggerRight"};
// The name tables are indexed by enumerator value, so their order must follow the enum. These
// asserts catch a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(kButtonIds) == static_cast<std::size_t>(PadButton::Count));
constexpr const char* kPlayStationNames[] = {"Cross",    "Circle",     "Square",     "Triangle",
                                             "Share",    "Options",    "L1",         "R1",
                                             "D-pad up", "D-pad down", "D-pad left", "D-pad right"};
static_assert(std::size(kButtonNames) == static_cast<std::size_t>(PadButton::Count));
static_assert(std::size(kPlayStationNames) == static_cast<std::size_t>(PadButton::Count));
static_assert(std::size(kAxisIds) == static_cast<std::size_t>(PadAxis::Count));

bool isTrigger(PadAxis a) {
    return a == PadAxis::TriggerLeft || a == PadAxis::TriggerRight;
}

// Returns a view into the caller's text without copying. The casts matter because isspace is
// undefined for negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The inverse of inputFromId: the first word names the kind, the rest the input, and an axis ends
// in the sign of its half, as in "axis LeftX-".
std::string inputId(const Binding& b) {
    switch (b.source) {
        case Binding::Source::Key:
            return std::string("key ") + keyName(b.key);
        case Binding::Source::PadButton:
            return std::string("button ") + kButtonIds[static_cast<int>(b.button)];
        case Binding::Source::PadAxis:
            return std::string("axis ") + kAxisIds[static_cast<int>(b.axis)] +
                   (b.direction < 0 ? "-" : "+");
    }
    return {};
}

// One entry's input ("key Up", "button South", "axis LeftX-"), or why it does not read.
std::optional<Binding> inputFromId(std::string_view id, std::string& why) {
    // Only the first space splits, so "key Page Up" gives the kind "key" and the name "Page Up".
    // Without a space the name is empty and no kind accepts it.
    const auto sp = id.find(' ');
    const std::string_view kind = id.substr(0, sp);
    const std::string_view name = sp == std::string_view::npos ? "" : trim(id.substr(sp + 1));
    Binding b;
    if (kind == "key") {
        b.source = Binding::Source::Key;
        b.key = keyNamed(name);
        // The comma sets the reason and then returns nullopt; the failures below use the same
        // form. On success the reason is left untouched.
        if (b.key == Key::Unknown) return why = "unknown key", std::nullopt;
        return b;
    }
    if (kind == "button") {
        for (int i = 0; i < static_cast<int>(PadButton::Count); ++i)
            if (name == kButtonIds[i]) {
                b.source = Binding::Source::PadButton;
                b.button = static_cast<PadButton>(i);
                return b;
            }
        return why = "unknown pad button", std::nullopt;
    }
    // The last character must be the sign: "LeftX-" becomes axis LeftX with direction -1.
    if (kind == "axis" && !name.empty() && (name.back() == '+' || name.back() == '-')) {
        const std::string_view axis = name.substr(0, name.size() - 1);
        for (int i = 0; i < static_cast<int>(PadAxis::Count); ++i)
            if (axis == kAxisIds[i]) {
                b.source = Binding::Source::PadAxis;
                b.axis = static_cast<PadAxis>(i);
                b.direction = name.back() == '-' ? -1.0f : 1.0f;
                if (isTrigger(b.axis) && b.direction < 0)
                    return why = "a trigger has no minus half", std::nullopt;
                return b;
            }
        return why = "unknown pad axis", std::nullopt;
    }
    return why = "not a key, pad button or pad axis", std::nullopt;
}

// Matches the exact, case-sensitive words of actionName, so the two cannot drift apart.
std::optional<DriveAction> actionNamed(std::string_view name) {
    for (int i = 0; i < static_cast<int>(DriveAction::Count); ++i)
        if (name == actionName(static_cast<DriveAction>(i))) return static_cast<DriveAction>(i);
    return std::nullopt;
}

// Tells whether an input is kept for menus, pause or full screen, and fills in the reason in the
// words of the given pad style. The reason is written only when the answer is true.
bool reserved(const Binding& b, PadStyle style, std::string& why) {
    if (b.isKey() && b.key == Key::Escape) return why = "Escape is the menus' key", true;
    if (b.isKey() && b.key == Key::F11) return why = "F11 is full screen", true;
    if (b.source == Binding::Source::PadButton && b.button == PadButton::Start)
        return why = b.inputName(style) + " pauses the game", true;
    if (b.source == Binding::Source::PadButton && b.button == PadButton::East)
        return why = b.inputName(style) + " is the menus' back button", true;
    return false;
}
}  // namespace

const char* keyName(Key k) {
    for (const KeyText& t : kKeyNames)
        if (t.key == k) return t.name;
    return "?";
}

Key keyNamed(std::string_view name) {
    for (const KeyText& t : kKeyNames)
        if (name == t.name) return t.key;
    return Key::Unknown;
}

const char* padButtonName(PadButton b, PadStyle style) {
    const int i = static_cast<int>(b);
    if (i < 0 || i >= static_cast<int>(PadButton::Count)) return "?";
    return style == PadStyle::PlayStation ? kPlayStationNames[i] : kButtonNames[i];
}

// Compares the physical input and ignores the action. Only the sign of an axis direction counts,
// so the two halves of one stick axis are different inputs and can serve opposite actions.
bool Binding::sameInput(const Binding& o) const {
    if (source != o.source) return false;
    switch (source) {
        case Source::Key:
            return key == o.key;
        case Source::PadButton:
            return button == o.button;
        case Source::PadAxis:
            return axis == o.axis && (direction < 0) == (o.direction < 0);
    }
    return false;
}

std::string Binding::inputName(PadStyle style) const {
    const bool ps = style == PadStyle::PlayStation;
    switch (source) {
        case Source::Key:
            return keyName(key);
        case Source::PadButton:
            return padButtonName(button, style);
        case Source::PadAxis: {
            if (axis == PadAxis::TriggerLeft) return ps ? "L2" : "LT";
            if (axis == PadAxis::TriggerRight) return ps ? "R2" : "RT";
            const bool left = axis == PadAxis::LeftX || axis == PadAxis::LeftY;
            const bool x = axis == PadAxis::LeftX || axis == PadAxis::RightX;
            // On the vertical axes the negative half is up.
            const char* half =
                x ? (direction < 0 ? "left" : "right") : (direction < 0 ? "up" : "down");
            return std::string(left ? "left stick " : "right stick ") + half;
        }
    }
    return "?";
}

Binding Binding::ofKey(DriveAction a, Key k) {
    Binding b;
    b.action = a;
    b.source = Source::Key;
    b.key = k;
    return b;
}

Binding Binding::ofAxis(DriveAction a, PadAxis ax, float direction) {
    Binding b;
    b.action = a;
    b.source = Source::PadAxis;
    b.axis = ax;
    // Reduced to a plain sign, so the factor cannot scale the reading in ActionPad; zero counts as
    // positive.
    b.direction = direction < 0 ? -1.0f : 1.0f;
    return b;
}

Binding Binding::ofButton(DriveAction a, PadButton bt) {
    Binding b;
    b.action = a;
    b.source = Source::PadButton;
    b.button = bt;
    return b;
}

// Row order matters: an action's first key row fills its first key place and the next one its
// second, so throttle shows Up and then W.
std::vector<Binding> defaultBindings() {
    using A = DriveAction;
    return {
        Binding::ofKey(A::Throttle, Key::Up),
        Binding::ofKey(A::Throttle, Key::W),
        Binding::ofKey(A::Reverse, Key::Down),
        Binding::ofKey(A::Reverse, Key::S),
        Binding::ofKey(A::SteerLeft, Key::Left),
        Binding::ofKey(A::SteerLeft, Key::A),
        Binding::ofKey(A::SteerRight, Key::Right),
        Binding::ofKey(A::SteerRight, Key::D),
        Binding::ofAxis(A::SteerLeft, PadAxis::LeftX, -1),
        Binding::ofAxis(A::SteerRight, PadAxis::LeftX, 1),
        Binding::ofAxis(A::Throttle, PadAxis::TriggerRight),
        Binding::ofAxis(A::Reverse, PadAxis::TriggerLeft),
    };
}

// Puts the pad at rest, so that no stick or button reading lingers and ActionPad returns 0 for
// every action.
void Input::clearPad() {
    std::fill(std::begin(padAxes_), std::end(padAxes_), 0.0f);
    std::fill(std::begin(padButtons_), std::end(padButtons_), false);
}

bool Input::ActionKey(DriveAction a) const {
    for (const Binding& b : bindings)
        if (b.action == a && b.source == Binding::Source::Key && GetKey(b.key)) return true;
    return false;
}

float Input::ActionPad(DriveAction a) const {
    float v = 0;
    for (const Binding& b : bindings) {
        if (b.action != a) continue;
        if (b.source == Binding::Source::PadAxis)
            v = std::max(v, std::clamp(pad(b.axis) * b.direction, 0.0f, 1.0f));
        else if (b.source == Binding::Source::PadButton && padButton(b.button))
            v = 1;
    }
    return v;
}

}  // namespace tv

namespace tv {

// Writes entries such as "throttle=key Up;throttle=key W". Row order is kept because it decides
// which key place each row fills.
std::string bindingsText(const std::vector<Binding>& table) {
    std::string out;
    for (const Binding& b : table) {
        if (!out.empty()) out += ';';
        out += std::string(actionName(b.action)) + '=' + inputId(b);
    }
    return out;
}

// Bad entries are logged and skipped one by one, so a single damaged entry does not cost the
// player the others.
std::vector<Binding> bindingsFromText(std::string_view text) {
    std::vector<Binding> table;
    for (std::size_t pos = 0; pos <= text.size();) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = trim(text.substr(pos, end - pos));
        // Steps past the separator. After the last entry this is size + 1, which ends the loop;
        // empty text makes one pass with an empty entry and then gets the defaults.
        pos = end + 1;
        if (entry.empty()) continue;
        auto skip = [&](const std::string& why) {
            Log::warning("settings: binding '" + std::string(entry) + "' skipped: " + why);
        };
        const auto eq = entry.find('=');
        const auto action =
            eq == std::string_view::npos ? std::nullopt : actionNamed(trim(entry.substr(0, eq)));
        // Also catches an entry without '=', so eq is a real position from here on.
        if (!action) {
            skip("unknown action");
            continue;
        }
        std::string why;
        auto input = inputFromId(trim(entry.substr(eq + 1)), why);
        if (!input) {
            skip(why);
            continue;
        }
        input->action = *action;
        // One input drives one action, and the first entry wins. In "throttle=key Up;reverse=key
        // Up" the second is skipped, and reverse then gets Down and S from the defaults.
        if (std::any_of(table.begin(), table.end(),
                        [&](const Binding& b) { return b.sameInput(*input); })) {
            skip("bound already");
            continue;
        }
        table.push_back(*input);
    }
    // Every action keeps a key and a pad input: the defaults fill what is missing.
    const std::vector<Binding> read = table;
    for (const Binding& d : defaultBindings()) {
        // Looks at the snapshot, not the growing table: otherwise adding Up for throttle would
        // make W look unnecessary, and only one of the two default keys would return.
        const bool hasKind = std::any_of(read.begin(), read.end(), [&](const Binding& b) {
            return b.action == d.action && b.isKey() == d.isKey();
        });
        // Looks at the growing table, so a default never takes an input the player gave to another
        // action.
        const bool taken = std::any_of(table.begin(), table.end(),
                                       [&](const Binding& b) { return b.sameInput(d); });
        if (hasKind || taken) continue;
        Log::warning(std::string("settings: ") + actionName(d.action) + " gets its default " +
                     d.inputName());
        table.push_back(d);
    }
    return table;
}

namespace {
// Index of the row in the slot, or -1.
int slotRow(const std::vector<Binding>& table, DriveAction a, BindSlot slot) {
    // Counts this action's key rows only. For throttle's second key in the defaults, Up is number
    // 0 and is passed over, W is number 1 and its index is returned.
    int keys = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Binding& b = table[i];
        if (b.action != a) continue;
        if (slot == BindSlot::Pad && !b.isKey()) return static_cast<int>(i);
        if (b.isKey() && slot != BindSlot::Pad && keys++ == (slot == BindSlot::Key2 ? 1 : 0))
            return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

// The pointer refers into the table and holds only until the table is changed; null means the
// place is empty.
const Binding* bindingAt(const std::vector<Binding>& table, DriveAction a, BindSlot slot) {
    const int i = slotRow(table, a, slot);
    return i < 0 ? nullptr : &table[static_cast<std::size_t>(i)];
}

// Puts an input into one place of an action while keeping each input on a single row. A refused or
// unchanged result leaves the table as it was, and the message is ready to show to the player.
RebindResult rebind(std::vector<Binding>& table, DriveAction a, BindSlot slot, Binding input,
                    PadStyle style) {
    using O = RebindResult::Outcome;
    input.action = a;
    const std::string name = input.inputName(style);
    // True for a key offered to the pad place or a pad input offered to a key place. Past this
    // point the old and new inputs are of the same kind, so a swap cannot mix them.
    if ((slot == BindSlot::Pad) == input.isKey())
        return {O::Refused,
                slot == BindSlot::Pad
                    ? name + " is a key: this place takes a pad button, stick or trigger"
                    : name + " is on the pad: this place takes a key"};
    std::string why;
    if (reserved(input, style, why)) return {O::Refused, why};
    const int row = slotRow(table, a, slot);
    if (row >= 0 && table[static_cast<std::size_t>(row)].sameInput(input))
        return {O::Unchanged, name + " is " + actionName(a) + " already"};
    const auto other = std::find_if(table.begin(), table.end(),
                                    [&](const Binding& b) { return b.sameInput(input); });
    if (other != table.end()) {
        const DriveAction was = other->action;
        // With an empty place there is nothing to give in exchange, and taking the input would
        // leave the other action without it.
        if (row < 0) return {O::Refused, name + " is " + actionName(was) + "'s: choose another"};
        Binding& mine = table[static_cast<std::size_t>(row)];
        const std::string old = mine.inputName(style);
        // Swaps whole rows and then restores the actions, so only the inputs trade places. Giving
        // steer left's first key D leaves D there and makes Left the second key of steer right.
        std::swap(mine, *other);
        mine.action = a;
        other->action = was;
        if (was == a) return {O::Swapped, name + " and " + old + " change places"};
        return {O::Swapped, name + " was " + actionName(was) + "'s: swapped, " + actionName(was) +
                                " is now " + old};
    }
    if (row >= 0)
        table[static_cast<std::size_t>(row)] = input;
    else
        table.push_back(input);
    return {O::Bound, name + " is now " + actionName(a)};
}

}  // namespace tv
