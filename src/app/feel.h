#pragma once
// How driving feels on the real city: the real vehicle templates meet its kerbs, posts,
// trunks, bollards and walls, and answer steering taps, with the keys a player presses.
// Each row has a measured value and the line it must pass.
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tv {

struct FeelRow {
    int index = 0;        // vehicle template
    std::string vehicle;  // its name
    std::string test;     // "kerb", "post", "trunk", "bollard", "steer", "wall", ...
    std::string what;     // the case: speed, angle, overlap, action
    std::string measure;  // what the value is
    float value = 0;      // -1: never happened within the time looked at
    std::string unit;
    std::string line;  // the pass line, as text
    bool pass = false;
};

// The vehicles the table drives: the smallest car, a mid car, a van, the trailer truck, a bus.
std::vector<int> feelVehicles();

// Every row for one vehicle template (builds the city once per call when `rig` is null).
class DriveRig;
std::vector<FeelRow> measureFeel(DriveRig& rig, int index);
// Only the rows whose test is in `tests` (all when empty).
std::vector<FeelRow> measureFeel(DriveRig& rig, int index, const std::vector<std::string>& tests);

std::string formatFeel(const std::vector<FeelRow>& rows, bool csv);

// `tarvock --feel [--csv]`: prints the table; 1 when any row fails.
int runFeel(bool csv);

}  // namespace tv
