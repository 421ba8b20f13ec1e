#pragma once
#include "app/options.h"

namespace tv {

// Sets up the platform, builds the game's scene and runs the frame loop. Returns the exit code.
int runGame(const Options& opts);

}  // namespace tv
