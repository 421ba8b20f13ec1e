/*
 * Lays out a card of binding rows, top to bottom, under an optional heading. The labels start
 * blank and are handed to the KeyHints component on the card, paired by index: actions[i] and
 * inputs[i] share a row.
 */
#include "content/screens/controls_card.h"

#include "content/screens/screens.h"
#include "shell/KeyHints.h"

namespace tv::screens {

KeyHints* buildControlsCard(UiBuilder& ui, Transform* parent, const std::string& name,
                            const std::string& prefix, const ControlsCardLook& look) {
    const float pad = look.pad;
    Image* card = ui.panel(parent, name, look.centre, look.size, look.plate, "rounded");
    auto* hints = card->gameObject().AddComponent<KeyHints>();
    Transform* t = &card->transform();
    const float step = static_cast<float>(look.fontSize) + 10;
    const float left = -look.size.x * 0.5f + pad;
    // Positions are relative to the card's centre. With the default look, step is 32 and the first
    // row sits at 80 - 14 - 16 = 50, the next at 18.
    float y = look.size.y * 0.5f - pad - step * 0.5f;
    if (!look.heading.empty()) {
        ui.label(t, name + "Heading", look.heading, Vec2(0, y), look.fontSize, kTitle,
                 Vec2(look.size.x - 2 * pad, step));
        y -= step;
    }
    // The inputs take what the action column leaves: 600 - 28 - 170 = 402 by default.
    const float inputsWidth = look.size.x - 2 * pad - look.actionWidth;
    for (int i = 0; i < look.rows; ++i, y -= step) {
        const std::string n = std::to_string(i);
        hints->actions.push_back(ui.label(t, prefix + "Action" + n, "",
                                          Vec2(left + look.actionWidth * 0.5f, y), look.fontSize,
                                          kTitle, Vec2(look.actionWidth, step), Text::Align::Left));
        hints->inputs.push_back(ui.label(
            t, prefix + "Inputs" + n, "", Vec2(left + look.actionWidth + inputsWidth * 0.5f, y),
            look.fontSize, Color::white(), Vec2(inputsWidth, step), Text::Align::Left));
    }
    return hints;
}

}  // namespace tv::screens
