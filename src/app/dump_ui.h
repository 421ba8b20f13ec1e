#pragma once
// What a player would see, as one JSON line: the shown screens by their GameMonitor field
// names and every visible text label with its colour.
#include <string>

namespace tv {

class Scene;

// {"screens": [...], "labels": [{"name": ..., "text": ..., "color": [r, g, b, a]}, ...]}
std::string dumpUi(const Scene& scene);

}  // namespace tv
