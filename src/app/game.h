#pragma once
#include <functional>

#include "app/options.h"

namespace tv {

// Sets up the platform, builds the game's scene and runs the frame loop. Returns the exit code.
int runGame(const Options& opts);

// One game per data folder, and only in a folder that can hold the saves: checks the folder
// (given or the default), takes its lock for the rest of the process and then calls `run`.
// An unusable folder exits 2, a folder another game holds exits 3, each with the reason on
// stderr and, with a window, in a message box. With --no-save nothing is checked or locked
// and nothing is written into the folder.
int guardDataDir(const Options& opts, const std::function<int()>& run);
inline constexpr int kExitFolderBusy = 3;

}  // namespace tv
