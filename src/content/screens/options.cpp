/*
 * Builds the settings screen: five controls in rows, each handing its new value to a GameMonitor
 * method, with CONTROLS and BACK below. The monitor also gets the controls themselves, so it can
 * reach their state directly as well as hear of changes. The screen is left inactive.
 */
#include "content/screens/screens.h"
#include "platform/platform.h"
#include "shell/GameMonitor.h"

namespace tv::screens {

GameObject* buildOptions(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* options = c.screen("optionsMenu");
    Transform* o = &options->transform();
    // One row a setting, top down; CONTROLS (the rebinding screen) and BACK side by side below.
    constexpr float kTop = 160, kStep = 68;
    // Row 0 lies at y 160 and row 4 at 160 - 4 * 68 = -112, which leaves room above the buttons at
    // -240; a sixth row would land at -180.
    auto row = [&](int i) { return Vec2(150, kTop - kStep * static_cast<float>(i)); };
    ui.panel(o, "optionsPanel", Vec2(0), Vec2(900, 660), kPanel);
    ui.label(o, "optionsTitle", "OPTIONS", Vec2(0, 270), 48, kTitle);
    auto* quality =
        ui.dropdown(o, "qualityDropDown", "Graphics", row(0), c.scene().platform().quality.names());
    auto* autoQ = ui.toggle(o, "autoQualityToggle", "Automatic quality", row(1), true);
    auto* camera = ui.dropdown(o, "cameraDropDown", "Camera", row(2), {"Third person", "Top-down"});
    auto* volume = ui.toggle(o, "volumeToggle", "Sound", row(3), true);
    auto* pedals = ui.dropdown(o, "pedalsDropDown", "On-screen pedals", row(4),
                               {"Automatic", "Always show", "Hide"});
    ui.button(o, "optionsControls", "CONTROLS", Vec2(-150, -240),
              call(gm, &GameMonitor::displayControls));
    ui.button(o, "optionsBack", "BACK", Vec2(150, -240), call(gm, &GameMonitor::endOptions));
    Ref<GameMonitor> gr(gm);
    // The handlers are attached after the controls are made, so the starting values passed above
    // do not reach the monitor through them.
    quality->onValueChanged = [gr](int v) {
        if (GameMonitor* g = gr.get()) g->changeQuality(v);
    };
    autoQ->onValueChanged = [gr](bool v) {
        if (GameMonitor* g = gr.get()) g->AutomatedQuality(v);
    };
    camera->onValueChanged = [gr](int v) {
        if (GameMonitor* g = gr.get()) g->updateCameraType(v);
    };
    // v is true while Sound is ticked and goes to muteGame as it is, not inverted.
    volume->onValueChanged = [gr](bool v) {
        if (GameMonitor* g = gr.get()) g->muteGame(v);
    };
    pedals->onValueChanged = [gr](int v) {
        if (GameMonitor* g = gr.get()) g->showTouchPedals(v);
    };
    gm->qualityDropDown = quality;
    gm->autoQualityToggle = autoQ;
    gm->cameraDropDown = camera;
    gm->volumeToggle = volume;
    gm->pedalsDropDown = pedals;
    options->SetActive(false);
    gm->optionsMenu = options;
    return options;
}

}  // namespace tv::screens
