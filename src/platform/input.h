#pragma once
// Input the game reads: named virtual axes (set by on-screen buttons, keys, pads and
// scripted drivers alike), keys held and pressed this frame, pointer presses.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace tv {

class VirtualAxis {
  public:
    explicit VirtualAxis(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    float GetValue() const { return value_; }
    void Update(float v) { value_ = v; }

  private:
    std::string name_;
    float value_ = 0;
};

enum class Key {
    Unknown,
    Up,
    Down,
    Left,
    Right,
    W,
    A,
    S,
    D,
    Space,
    Escape,
    Enter,
    Tab,
    F11,
    F12,
    P,
    R,
    M,
    C,
    Backspace,
    Shift,
    B,
    K,
    // Keys a player may bind: the rest of the letters, the digits, and a few others.
    E,
    F,
    G,
    H,
    I,
    J,
    L,
    N,
    O,
    Q,
    T,
    U,
    V,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Ctrl,
    Alt,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Count
};

// A key's name as the player sees it and as the settings keep it ("Up", "W", "Space", "7").
const char* keyName(Key k);
Key keyNamed(std::string_view name);  // Key::Unknown when none

// A game pad's analogue inputs, dead-zoned by the backend: sticks -1..1 (+ right, + down),
// triggers 0..1.
enum class PadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };
enum class PadButton {
    South,
    East,
    West,
    North,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};

// What a player does at the wheel. Keys and pad inputs are bound to these.
enum class DriveAction { Throttle, Reverse, SteerLeft, SteerRight, Count };
const char* actionName(DriveAction a);  // "throttle", "reverse", "steer left", "steer right"
// How a pad labels its buttons: the usual layout ("A", "B", "X", "Y", "Back", "Start", "LB",
// "RB", "LT", "RT", "D-pad up" ...) or PlayStation's ("Cross", "Circle", "Square", "Triangle",
// "Share", "Options", "L1", "R1", "L2", "R2").
enum class PadStyle { Standard, PlayStation };
const char* padButtonName(PadButton b, PadStyle style = PadStyle::Standard);

// One row of the binding table: a key, one half of a pad axis, or a pad button.
struct Binding {
    enum class Source { Key, PadAxis, PadButton };
    DriveAction action = DriveAction::Throttle;
    Source source = Source::Key;
    Key key = Key::Unknown;
    PadAxis axis = PadAxis::LeftX;
    float direction = 1;  // the half of the axis that counts: +1 or -1
    PadButton button = PadButton::South;

    static Binding ofKey(DriveAction a, Key k);
    static Binding ofAxis(DriveAction a, PadAxis ax, float direction = 1);
    static Binding ofButton(DriveAction a, PadButton b);
    bool operator==(const Binding&) const = default;
    bool isKey() const { return source == Source::Key; }
    // The same key, axis half or button, whatever the action.
    bool sameInput(const Binding& o) const;
    // What the player sees: "Up", "A", "left stick left", "RT".
    std::string inputName(PadStyle style = PadStyle::Standard) const;
};

// Arrows and WASD (Space stays the menus' key); the left stick steers, the right trigger is the
// throttle and the left one reverses.
std::vector<Binding> defaultBindings();

// The table as the settings keep it: "throttle=key Up;throttle=axis TriggerRight+;...".
std::string bindingsText(const std::vector<Binding>& table);
// Back from that text. An entry that does not read (or repeats an input already bound) is
// logged and skipped; an action left without a key, or without a pad input, gets its default
// ones that are still free.
std::vector<Binding> bindingsFromText(std::string_view text);

// Rebinding one place of the table: an action's first or second key, or its pad input.
enum class BindSlot { Key1, Key2, Pad };
// The row that fills the slot, or nullptr when the slot is empty.
const Binding* bindingAt(const std::vector<Binding>& table, DriveAction a, BindSlot slot);
struct RebindResult {
    enum class Outcome { Bound, Swapped, Refused, Unchanged };
    Outcome outcome = Outcome::Unchanged;
    std::string message;  // for the player: "W is now steer left", "... swapped ..."
};
// Puts `input` (its action is ignored) into the slot. An input the menus need (Escape, F11;
// pad Start and B) is refused. An input another slot holds is swapped with this slot's: the
// other slot gets this one's old input; when this slot was empty the input is refused, so no
// action loses its last key.
// `style` names the pad's inputs in the message.
RebindResult rebind(std::vector<Binding>& table, DriveAction a, BindSlot slot, Binding input,
                    PadStyle style = PadStyle::Standard);

struct PointerEvent {
    int id;     // finger or mouse button
    Vec2 pos;   // in reference canvas units (1280 x 720)
    bool down;  // pressed (true) or released (false)
};

class Input {
  public:
    // Reading an axis that does not exist creates it at 0.
    VirtualAxis& axis(std::string_view name);
    float GetAxis(std::string_view name) { return axis(name).GetValue(); }
    void SetAxis(std::string_view name, float v) { axis(name).Update(v); }
    bool AxisExists(std::string_view name) const { return axes_.count(name) > 0; }
    void RegisterVirtualAxis(std::string_view name) { axis(name); }
    void UnRegisterVirtualAxis(std::string_view name);

    // Frame state, filled by the backend before each frame.
    void beginFrame();
    void setKey(Key k, bool down);
    bool GetKey(Key k) const { return held_.count(k) > 0; }
    bool GetKeyDown(Key k) const { return pressed_.count(k) > 0; }
    bool GetKeyUp(Key k) const { return released_.count(k) > 0; }
    void pushPointer(const PointerEvent& e) { pointers_.push_back(e); }
    const std::vector<PointerEvent>& pointerEvents() const { return pointers_; }
    // Where the mouse rests over the window, in canvas units; empty while it is outside the
    // window or the last pointer was a finger (a touch has no hover).
    std::optional<Vec2> mousePos;

    // Mouse wheel steps this frame (positive away from the user); cleared by beginFrame.
    float wheel = 0;

    // Game pads, merged (the strongest axis, any button), already dead-zoned.
    float pad(PadAxis a) const { return padAxes_[static_cast<int>(a)]; }
    bool padButton(PadButton b) const { return padButtons_[static_cast<int>(b)]; }
    void setPad(PadAxis a, float v) { padAxes_[static_cast<int>(a)] = v; }
    void setPadButton(PadButton b, bool down) { padButtons_[static_cast<int>(b)] = down; }
    void clearPad();
    // The labels of the pad in use (the backend sets it from the pad's type).
    PadStyle padStyle = PadStyle::Standard;

    // The one binding table every driving input is read through (rebinding edits it).
    std::vector<Binding> bindings = defaultBindings();
    // Any key bound to the action is held.
    bool ActionKey(DriveAction a) const;
    // The strongest pad input bound to the action, 0..1 (a button counts 1).
    float ActionPad(DriveAction a) const;

  private:
    std::map<std::string, std::unique_ptr<VirtualAxis>, std::less<>> axes_;
    std::set<Key> held_, pressed_, released_;
    std::vector<PointerEvent> pointers_;
    float padAxes_[static_cast<int>(PadAxis::Count)] = {};
    bool padButtons_[static_cast<int>(PadButton::Count)] = {};
};

}  // namespace tv
