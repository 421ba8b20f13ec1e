// The plain screens: the backdrop, loading, credits, the rating request, the quit question
// and the achievement notice.
#include "content/screens/screens.h"
#include "platform/audio.h"
#include "platform/sound_synth.h"
#include "shell/GameMonitor.h"
#include "shell/notifSound.h"

namespace tv::screens {

// Sets three fields and leaves the others at UiStyle's defaults.
UiStyle shellStyle() {
    UiStyle s;
    s.buttonFace = kButton;
    s.caption = kCaption;
    s.captionSize = 28;
    return s;
}

// Packs the handle and the member pointer into a closure by value, so the handler does not depend
// on this call's arguments after it returns. The handle is resolved at each press, and fn must
// take no arguments.
std::function<void()> call(GameMonitor* gm, void (GameMonitor::*fn)()) {
    Ref<GameMonitor> r(gm);
    return [r, fn] {
        if (GameMonitor* g = r.get()) (g->*fn)();
    };
}

// First, so it draws below every secondary screen.
GameObject* buildBackdrop(ScreenContext& c) {
    GameObject* second = c.screen("secondMenu");
    auto* img = second->AddComponent<Image>();
    img->color = kBackdrop;
    img->size = Vec2(1280, 720);
    // Dims what is drawn before it without taking presses itself.
    img->raycastTarget = false;
    c.gm->secondMenu = second;
    return second;
}

// Leaves the screen active, unlike the credits, rating and quit screens, which end their builders
// hidden.
GameObject* buildLoading(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameObject* loading = c.screen("LoadingData");
    Transform* l = &loading->transform();
    ui.panel(l, "loadingPanel", Vec2(0), Vec2(1280, 720), kPanel);
    ui.label(l, "loadingTitle", "TARVOCK", Vec2(0, 60), 72, kTitle);
    ui.label(l, "loadingText", "Loading...", Vec2(0, -40), 32);
    c.gm->LoadingData = loading;
    return loading;
}

GameObject* buildCredits(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameObject* credits = c.screen("creditsMenu");
    Transform* t = &credits->transform();
    ui.panel(t, "creditsPanel", Vec2(0), Vec2(1000, 660), kPanel);
    const auto& lines = creditLines();
    // Line i is centred at 290 - 34 * i. The step sits in the loop header, so it also runs on
    // continue: an empty line makes no label but keeps its gap. Index 16 lands at y -254; index 17
    // would land at -288, on the BACK button.
    float y = 290;
    for (std::size_t i = 0; i < lines.size(); ++i, y -= 34) {
        if (lines[i].empty()) continue;
        ui.label(t, "credit" + std::to_string(i), lines[i], Vec2(0, y), i == 0 ? 44 : 24,
                 i == 0 ? kTitle : Color::white(), Vec2(940, 34));
    }
    ui.button(t, "creditsBack", "BACK", Vec2(0, -285), call(c.gm, &GameMonitor::endCredits));
    credits->SetActive(false);
    c.gm->creditsMenu = credits;
    return credits;
}

GameObject* buildRate(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* rate = c.screen("rateMenu");
    Transform* r = &rate->transform();
    ui.panel(r, "ratePanel", Vec2(0), Vec2(760, 420), kPanel);
    ui.label(r, "rateTitle", "Enjoying Tarvock?", Vec2(0, 140), 44, kTitle);
    ui.label(r, "rateText", "Tell others on the store page.", Vec2(0, 70), 28);
    ui.button(r, "rateButton", "RATE", Vec2(-150, -30), call(gm, &GameMonitor::GoRateUs));
    ui.button(r, "rateLater", "LATER", Vec2(150, -30), call(gm, &GameMonitor::endRateUs));
    // No handler is attached: the monitor holds the toggle and can look at its state when needed.
    // It starts unticked.
    gm->RateUsToggle = ui.toggle(r, "RateUsToggle", "Don't ask again", Vec2(150, -130), false);
    rate->SetActive(false);
    gm->rateMenu = rate;
    return rate;
}

// Asked by Escape on the main menu.
GameObject* buildQuit(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* quit = c.screen("quitMenu");
    Transform* q = &quit->transform();
    ui.panel(q, "quitPanel", Vec2(0), Vec2(700, 300), kPanel);
    ui.label(q, "quitTitle", "Quit Tarvock?", Vec2(0, 70), 44, kTitle);
    // The main menu's QUIT button calls this same method directly, without this question.
    ui.button(q, "quitConfirm", "QUIT", Vec2(-150, -50), call(gm, &GameMonitor::quitGame));
    ui.button(q, "quitCancel", "CANCEL", Vec2(150, -50), call(gm, &GameMonitor::endQuit));
    quit->SetActive(false);
    gm->quitMenu = quit;
    return quit;
}

// Its own sound plays whenever it shows.
GameObject* buildAchievementNotice(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    // Made as a panel straight under the canvas, so the panel's own object carries the sound and
    // the animation, and one SetActive shows or hides them together with the text.
    GameObject* notif =
        &ui.panel(c.canvas, "achievementNotif", Vec2(0, 250), Vec2(520, 90), kPanel)->gameObject();
    ui.label(&notif->transform(), "notifText", "New vehicle unlocked!", Vec2(0), 32, kTitle,
             Vec2(500, 80));
    auto* src = notif->AddComponent<AudioSource>();
    src->clip = synthClip("notification");
    // Blend 0 makes the sound flat: its level does not depend on where the listener is.
    src->spatialBlend = 0;
    auto* ns = notif->AddComponent<notifSound>();
    ns->sound = src;
    gm->notifAnimation = notif->AddComponent<Animation>();
    gm->notifAnimation->clip = "notification";
    gm->notifAnimation->length = 2.5f;
    notif->SetActive(false);
    gm->achievementNotif = notif;
    return notif;
}

}  // namespace tv::screens
