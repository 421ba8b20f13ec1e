#include "content/screens/screens.h"
#include "platform/platform.h"
#include "shell/GameMonitor.h"

namespace tv::screens {

GameObject* buildOptions(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* options = c.screen("optionsMenu");
    Transform* o = &options->transform();
    ui.panel(o, "optionsPanel", Vec2(0), Vec2(900, 560), kPanel);
    ui.label(o, "optionsTitle", "OPTIONS", Vec2(0, 230), 48, kTitle);
    auto* quality = ui.dropdown(o, "qualityDropDown", "Graphics", Vec2(150, 130),
                                c.scene().platform().quality.names());
    auto* autoQ = ui.toggle(o, "autoQualityToggle", "Automatic quality", Vec2(150, 50), true);
    auto* camera =
        ui.dropdown(o, "cameraDropDown", "Camera", Vec2(150, -30), {"Third person", "Top-down"});
    auto* volume = ui.toggle(o, "volumeToggle", "Sound", Vec2(150, -110), true);
    ui.button(o, "optionsControls", "CONTROLS", Vec2(-150, -220),
              call(gm, &GameMonitor::displayControls));
    ui.button(o, "optionsBack", "BACK", Vec2(150, -220), call(gm, &GameMonitor::endOptions));
    Ref<GameMonitor> gr(gm);
    quality->onValueChanged = [gr](int v) {
        if (GameMonitor* g = gr.get()) g->changeQuality(v);
    };
    autoQ->onValueChanged = [gr](bool v) {
        if (GameMonitor* g = gr.get()) g->AutomatedQuality(v);
    };
    camera->onValueChanged = [gr](int v) {
        if (GameMonitor* g = gr.get()) g->updateCameraType(v);
    };
    volume->onValueChanged = [gr](bool v) {
        if (GameMonitor* g = gr.get()) g->muteGame(v);
    };
    gm->qualityDropDown = quality;
    gm->autoQualityToggle = autoQ;
    gm->cameraDropDown = camera;
    gm->volumeToggle = volume;
    options->SetActive(false);
    gm->optionsMenu = options;
    return options;
}

}  // namespace tv::screens
