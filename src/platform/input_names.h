#pragma once
// How keys, pad inputs and bindings read on screen ("Up", "A", "left stick", "right trigger").
#include <string>
#include <vector>

#include "platform/input.h"

namespace tv {

const char* keyLabel(Key k);              // "Up", "W", "Escape"; "?" for Key::Unknown
const char* padButtonLabel(PadButton b);  // "A", "Start", "d-pad left"
// One half of a pad axis: "left stick left", "right trigger".
std::string padAxisLabel(PadAxis a, float direction);
std::string bindingLabel(const Binding& b);

// One line of a controls card: what a player does and what does it.
struct ControlHint {
    std::string action;  // "Accelerate"
    std::string inputs;  // "Up, W, right trigger"
};
// The driving rows read from a binding table (accelerate, brake and reverse, steer: the
// left and right inputs paired, "Left / Right, A / D, left stick"), and pause, whose keys are
// the menus' own.
std::vector<ControlHint> controlHints(const std::vector<Binding>& table);

}  // namespace tv
