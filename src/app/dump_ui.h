#pragma once
// What a player would see, as one JSON line: the shown screens by their GameMonitor field
// names, every visible text label with its colour, and the controls a player can reach.
#include <string>
#include <vector>

namespace tv {

class Scene;
class UIElement;

// {"screens": [...], "labels": [{"name": ..., "text": ..., "color": [r, g, b, a]}, ...],
//  "buttons": [{"name": ..., "interactable": ...}], "toggles": [{"name": ..., "on": ...,
//  "interactable": ...}], "dropdowns": [{"name": ..., "value": ..., "option": ...}],
//  "carousels": [{"name": ..., "page": ..., "pages": ...}]}
std::string dumpUi(const Scene& scene);

// Shown to the player: active, enabled, and not on a carousel page that is scrolled away.
bool shownOnScreen(const UIElement& e);
// The GameMonitor screens that are shown now, in dump order.
std::vector<std::string> shownScreens(const Scene& scene);

}  // namespace tv
