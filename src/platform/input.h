#pragma once
// Input the game reads: named virtual axes (set by on-screen buttons, keys, pads and
// scripted drivers alike), keys held and pressed this frame, pointer presses.
#include <map>
#include <memory>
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
    Unknown, Up, Down, Left, Right, W, A, S, D, Space, Escape, Enter, Tab, F11, F12, P, R, M, C,
    Backspace, Shift, B, K, Count
};

struct PointerEvent {
    int id;        // finger or mouse button
    Vec2 pos;      // in reference canvas units (1280 x 720)
    bool down;     // pressed (true) or released (false)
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

    // Mouse wheel steps this frame (positive away from the user); cleared by beginFrame.
    float wheel = 0;

    // Game pad, already dead-zoned: -1..1.
    float padSteer = 0, padThrottle = 0, padBrake = 0;

private:
    std::map<std::string, std::unique_ptr<VirtualAxis>, std::less<>> axes_;
    std::set<Key> held_, pressed_, released_;
    std::vector<PointerEvent> pointers_;
};

}  // namespace tv
