/*
 * Builds the hidden controls menu: a grid of four driving actions by three binding slots, with a
 * status line and two buttons beneath. Each grid button is recorded in the ControlsScreen's
 * places, and a click passes its index there to listen. The finished menu and its component are
 * handed to the GameMonitor, which must exist by then.
 */
#include "content/screens/screens.h"
#include "shell/ControlsScreen.h"
#include "shell/GameMonitor.h"

namespace tv::screens {

GameObject* buildControls(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* controls = c.screen("controlsMenu");
    Transform* t = &controls->transform();
    ui.panel(t, "controlsPanel", Vec2(0), Vec2(1040, 620), kPanel);
    ui.label(t, "controlsTitle", "CONTROLS", Vec2(0, 255), 48, kTitle);
    auto* screen = controls->AddComponent<ControlsScreen>();

    // Columns: the action, its two keys, its pad input.
    constexpr float kActionX = -350, kKeyX[] = {-105, 85}, kPadX = 310;
    constexpr Color kHeading{0.75f, 0.78f, 0.85f, 1.0f};
    ui.label(t, "controlsKeyHeading", "KEY", Vec2(kKeyX[0], 185), 26, kHeading, Vec2(170, 40));
    ui.label(t, "controlsKey2Heading", "OTHER KEY", Vec2(kKeyX[1], 185), 26, kHeading,
             Vec2(170, 40));
    ui.label(t, "controlsPadHeading", "GAME PAD", Vec2(kPadX, 185), 26, kHeading, Vec2(250, 40));
    // Matched with titles by index, so the two lists and the row count must change together.
    const DriveAction actions[] = {DriveAction::Throttle, DriveAction::Reverse,
                                   DriveAction::SteerLeft, DriveAction::SteerRight};
    const char* titles[] = {"Throttle", "Reverse", "Steer left", "Steer right"};
    Ref<ControlsScreen> ref(screen);
    for (int row = 0; row < 4; ++row) {
        // Rows sit 72 apart, at y = 115, 43, -29 and -101.
        const float y = 115.0f - 72.0f * static_cast<float>(row);
        const std::string id = "controls" + std::to_string(row);
        ui.label(t, id + "Action", titles[row], Vec2(kActionX, y), 32, Color::white(),
                 Vec2(260, 50), Text::Align::Left);
        auto place = [&](BindSlot slot, float x, float width, const std::string& name) {
            // Taken before the push below, so it equals the position this button's entry will get.
            // The click handler keeps it by value, and reordering places later would send clicks
            // to the wrong binding.
            const std::size_t index = screen->places.size();
            Button* b = ui.button(
                t, name, "-", Vec2(x, y),
                [ref, index] {
                    // The click comes long after this function returns, so the screen is looked up
                    // again and may be gone.
                    if (ControlsScreen* s = ref.get()) s->listen(index);
                },
                Vec2(width, 56));
            Text* caption = b->gameObject().GetComponentInChildren<Text>();
            caption->fontSize = 26;
            screen->places.push_back({actions[row], slot, b, caption});
        };
        place(BindSlot::Key1, kKeyX[0], 170, id + "Key1");
        place(BindSlot::Key2, kKeyX[1], 170, id + "Key2");
        place(BindSlot::Pad, kPadX, 250, id + "Pad");
    }
    screen->status = ui.label(t, "controlsStatus", " ", Vec2(0, -180), 28, kTitle, Vec2(980, 44));
    ui.button(t, "controlsDefaults", "DEFAULTS", Vec2(-150, -250), [ref] {
        if (ControlsScreen* s = ref.get()) s->restoreDefaults();
    });
    ui.button(t, "controlsBack", "BACK", Vec2(150, -250), call(gm, &GameMonitor::endControls));
    controls->SetActive(false);
    gm->controlsMenu = controls;
    gm->controlsScreen = screen;
    return controls;
}

}  // namespace tv::screens
