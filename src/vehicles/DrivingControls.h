#pragma once
// The game screen's driving controls: left and right, reverse and accelerate buttons in the
// bottom corners, and the keyboard and pad driver, all wired to one run controller.
#include "platform/scene.h"

namespace tv {

class AxisTouchButton;
class KeyboardDriver;
class RunEvents;
class TouchPedals;

struct DrivingControls {
    AxisTouchButton* left = nullptr;
    AxisTouchButton* right = nullptr;
    AxisTouchButton* reverse = nullptr;
    AxisTouchButton* accelerate = nullptr;
    KeyboardDriver* keys = nullptr;
    TouchPedals* pedals = nullptr;  // whether the four buttons show
};

// Builds them under `screen` (a UI screen on the 1280 x 720 canvas).
DrivingControls buildDrivingControls(Scene& scene, Transform* screen, RunEvents* run);

}  // namespace tv
