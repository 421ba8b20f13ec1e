#pragma once
// A card with the active bindings (see shell/KeyHints.h): each row an action, in the title's
// colour, and what does it. The rows are named PREFIX + "Action" + i and PREFIX + "Inputs" + i.
#include <string>

#include "platform/ui_builder.h"

namespace tv {

class KeyHints;

namespace screens {

struct ControlsCardLook {
    Vec2 centre{0}, size{600, 160};
    Color plate{0, 0, 0, 0.5f};
    int fontSize = 22;
    int rows = 4;             // the first rows of controlHints (the last one is pause)
    float pad = 14;           // inside the card's edges
    float actionWidth = 170;  // the action column, from the card's left edge
    std::string heading;      // above the rows when not empty
};

// The card's picture is an Image named NAME.
KeyHints* buildControlsCard(UiBuilder& ui, Transform* parent, const std::string& name,
                            const std::string& prefix, const ControlsCardLook& look);

}  // namespace screens
}  // namespace tv
