#pragma once
// The game's sounds, made at start-up: no sound files ship with the game. Each clip is short
// mono float PCM at 22050 Hz, built once and cached.
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace tv {

// "engine" (loop; its pitch follows the engine), "skid" (loop), "crash", "bump", "splash",
// "pipe", "tick", "timesup", "lose", "finish", "closecall", "rain" (loop), "traffic" (loop),
// "click", "notification". nullptr, with a log line, for any other name.
ClipPtr synthClip(std::string_view name);
const std::vector<std::string_view>& synthClipNames();

}  // namespace tv
