#include "shell/MenuKeys.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/ui.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {

bool shown(const Ref<GameObject>& g) {
    return g && g->activeInHierarchy();
}

}  // namespace

void MenuKeys::back(GameMonitor& gm) {
    if (shown(gm.optionsMenu))
        gm.endOptions();
    else if (shown(gm.pauseMenu))
        gm.endPause();
    else if (shown(gm.creditsMenu))
        gm.endCredits();
    else if (shown(gm.rateMenu))
        gm.endRateUs();
    else if (shown(gm.achievementsCanvas))
        gm.endAchievments();
    else if (shown(gm.loseMenu))
        gm.endGame();
    else if (shown(gm.gameUI))
        gm.displayPause();
}

void MenuKeys::Update() {
    GameMonitor* gm = gameMonitor.get();
    if (!gm) return;
    Input& in = platform().input;
    if (in.GetKeyDown(Key::Escape)) {
        back(*gm);
        return;
    }

    // The screen that has the keyboard: the top-most shown menu. The in-run display keeps
    // the keys for driving.
    GameObject* screen = nullptr;
    for (const Ref<GameObject>* s :
         {&gm->optionsMenu, &gm->pauseMenu, &gm->creditsMenu, &gm->rateMenu,
          &gm->achievementsCanvas, &gm->loseMenu, &gm->mainMenu})
        if (shown(*s)) {
            screen = s->get();
            break;
        }
    if (Button* old = focus_.get(); old && screen != focusScreen_.get()) {
        old->focused = false;
        focus_ = nullptr;
    }
    focusScreen_ = screen;
    if (!screen) return;

    std::vector<Button*> buttons;
    for (Button* b : screen->GetComponentsInChildren<Button>())
        if (b->interactable && b->isActiveAndEnabled()) buttons.push_back(b);
    if (buttons.empty()) return;
    // Reading order: top to bottom, then left to right.
    std::stable_sort(buttons.begin(), buttons.end(), [](const Button* a, const Button* b) {
        Vec2 pa = a->canvasCenter(), pb = b->canvasCenter();
        if (std::abs(pa.y - pb.y) > 20) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    auto at = std::find(buttons.begin(), buttons.end(), focus_.get());
    if (at == buttons.end()) {
        // Start where a player would: the start button, else the first one.
        at = std::find_if(buttons.begin(), buttons.end(), [](const Button* b) {
            return b->name().find("start") != std::string::npos;
        });
        if (at == buttons.end()) at = buttons.begin();
    }
    const bool onMain = screen == gm->mainMenu.get();
    std::ptrdiff_t i = at - buttons.begin();
    const auto n = static_cast<std::ptrdiff_t>(buttons.size());
    const bool shift = in.GetKey(Key::Shift);
    if ((in.GetKeyDown(Key::Tab) && !shift) || in.GetKeyDown(Key::Down)) i = (i + 1) % n;
    if ((in.GetKeyDown(Key::Tab) && shift) || in.GetKeyDown(Key::Up)) i = (i + n - 1) % n;
    if (onMain && gm->scrollSnap) {
        if (in.GetKeyDown(Key::Left)) gm->scrollSnap->PreviousScreen();
        if (in.GetKeyDown(Key::Right)) gm->scrollSnap->NextScreen();
    } else {
        if (in.GetKeyDown(Key::Right)) i = (i + 1) % n;
        if (in.GetKeyDown(Key::Left)) i = (i + n - 1) % n;
    }
    if (Button* old = focus_.get()) old->focused = false;
    Button* f = buttons[static_cast<std::size_t>(i)];
    f->focused = true;
    focus_ = f;
    if (in.GetKeyDown(Key::Enter) || in.GetKeyDown(Key::Space)) f->Click();
}

}  // namespace tv
