/*
 * Polls keys and pad once a frame and turns them into menu actions. Update first reduces the pad
 * to fresh presses, then gives way to a listening Controls screen, then handles a back press, and
 * only then works the focus. For that it picks one screen, gathers the controls on it that take
 * keys, sorts them, moves an index through them and acts on the one it lands on. The focus is
 * remembered between frames together with its screen and the caption it coloured, and setFocus is
 * the one place that changes the focused control and its highlight.
 */
#include "shell/MenuKeys.h"

#include <algorithm>
#include <vector>

#include "platform/game_service.h"
#include "platform/platform.h"
#include "platform/ui.h"
#include "shell/ControlsScreen.h"
#include "shell/GameMonitor.h"

namespace tv {
namespace {

// Asks for activity in the whole hierarchy, so a menu under a hidden parent counts as hidden; an
// unset reference does too.
bool shown(const Ref<GameObject>& g) {
    return g && g->activeInHierarchy();
}

// The controls a key can reach on a screen.
bool takesKeys(UIElement* e) {
    // Buttons and toggles must also be interactable, so greyed ones are stepped over; a drop-down
    // needs only to be active and enabled. Other kinds of element are left out.
    if (!e->isActiveAndEnabled()) return false;
    if (auto* b = dynamic_cast<Button*>(e)) return b->interactable;
    if (auto* t = dynamic_cast<Toggle*>(e)) return t->interactable;
    return dynamic_cast<Dropdown*>(e) != nullptr;
}

}  // namespace

void MenuKeys::back(GameMonitor& gm) {
    // The first match wins, so one press closes one screen and the order matters. The pause and
    // lose menus are tested before the run's display: if that is still shown beneath them, testing
    // it first would ask for pause again instead of leaving the menu. Likewise the quit prompt
    // comes before the main menu that opens it.
    if (shown(gm.controlsMenu))
        gm.endControls();
    else if (shown(gm.optionsMenu))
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
    else if (shown(gm.quitMenu))
        gm.endQuit();
    else if (shown(gm.mainMenu))
        gm.displayQuit();
}

void MenuKeys::setFocus(UIElement* e) {
    if (UIElement* old = focus_.get(); old && old != e)
        if (auto* b = dynamic_cast<Button*>(old)) b->focused = false;
    // The old caption gets its colour back before a new one is read below. When the same control
    // is focused again, the other order would store focusColor as the caption's own colour and
    // leave it lit for good.
    if (Text* lit = litCaption_.get()) lit->color = captionColor_;
    litCaption_ = nullptr;
    focus_ = e;
    // Null just clears the focus, with the old highlight already undone.
    if (!e) return;
    if (auto* b = dynamic_cast<Button*>(e)) {
        b->focused = true;
        return;
    }
    // Toggles and drop-downs draw no focus of their own: their caption shows it.
    auto captions = e->gameObject().GetComponentsInChildren<Text>();
    // Without a caption nothing is lit and litCaption_ stays null, so Update calls again on the
    // next frame.
    if (captions.empty()) return;
    litCaption_ = captions.front();
    captionColor_ = captions.front()->color;
    captions.front()->color = focusColor;
}

void MenuKeys::Update() {
    GameMonitor* gm = gameMonitor.get();
    if (!gm) return;
    Input& in = platform().input;
    // The left stick pushed well over moves as the d-pad does.
    auto stick = [&](PadButton b) {
        constexpr float kPush = 0.5f;
        switch (b) {
            case PadButton::DpadUp:
                // Stick up is negative: LeftY at -0.6 counts as up, at -0.4 as released.
                return in.pad(PadAxis::LeftY) < -kPush;
            case PadButton::DpadDown:
                return in.pad(PadAxis::LeftY) > kPush;
            case PadButton::DpadLeft:
                return in.pad(PadAxis::LeftX) < -kPush;
            case PadButton::DpadRight:
                return in.pad(PadAxis::LeftX) > kPush;
            default:
                return false;
        }
    };
    bool padDown[static_cast<int>(PadButton::Count)];
    // Runs before the early returns below, so padWas_ stays current while another screen has the
    // input. A button held down when the Controls screen stops listening is then not taken for a
    // new press. Stick and d-pad share one held state, so pushing one while the other is held adds
    // no second press.
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        const bool held = in.padButton(static_cast<PadButton>(b)) || stick(PadButton(b));
        padDown[b] = held && !padWas_[b];
        padWas_[b] = held;
    }
    auto pad = [&](PadButton b) { return padDown[static_cast<int>(b)]; };
    // The Controls screen listening for a new binding has every key and button.
    if (ControlsScreen* cs = gm->controlsScreen.get(); cs && cs->hasKeys()) return;
    // Start counts as back only here: back() opens the pause menu from the run's display and
    // closes it again from the pause menu. On other screens Start does nothing here.
    const bool inRun = shown(gm->gameUI) || shown(gm->pauseMenu);
    const bool backPressed =
        in.GetKeyDown(Key::Escape) || pad(PadButton::East) || (inRun && pad(PadButton::Start));
    // The game service's own screens (achievements, leaderboards) lie over the menus: while
    // one is open the keys are its, or Enter would start a run behind it.
    GameObject* overlay = nullptr;
    if (auto* svc = gs::GameServices::local(scene()))
        if (const std::string open = svc->openScreen(); !open.empty())
            if (GameObject* o = scene().Find(open); o && o->activeInHierarchy()) overlay = o;
    if (backPressed) {
        if (overlay) {
            // Takes the first button found under the overlay as the one that closes it, so the
            // order of its children matters.
            if (auto* close = overlay->GetComponentInChildren<Button>()) close->Click();
        } else {
            back(*gm);
        }
        // Stops here because the screen on show may just have changed; the next frame picks it
        // afresh.
        return;
    }

    // The screen that has the keyboard: the top-most shown menu. The in-run display keeps
    // the keys for driving.
    GameObject* screen = overlay;
    // Same order as in back(), so the screen with the focus is the one a back press would close.
    // The run's display is left out, and the overlay, when set, beats them all.
    for (const Ref<GameObject>* s :
         {&gm->controlsMenu, &gm->optionsMenu, &gm->pauseMenu, &gm->creditsMenu, &gm->rateMenu,
          &gm->achievementsCanvas, &gm->loseMenu, &gm->quitMenu, &gm->mainMenu})
        if (!screen && shown(*s)) screen = s->get();
    // The highlight goes as soon as its screen is no longer the chosen one, also when no screen is
    // left.
    if (focus_ && screen != focusScreen_.get()) setFocus(nullptr);
    focusScreen_ = screen;
    if (!screen) return;

    std::vector<UIElement*> controls;
    for (UIElement* e : screen->GetComponentsInChildren<UIElement>())
        if (takesKeys(e)) controls.push_back(e);
    if (controls.empty()) return;
    // Reading order: top to bottom, then left to right.
    std::stable_sort(controls.begin(), controls.end(), [](const UIElement* a, const UIElement* b) {
        Vec2 pa = a->canvasCenter(), pb = b->canvasCenter();
        if (std::abs(pa.y - pb.y) > 20) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    auto at = std::find(controls.begin(), controls.end(), focus_.get());
    // Also reached when the focused control has since been hidden or disabled.
    if (at == controls.end()) {
        // Start where a player would: the start button, else the first control.
        at = std::find_if(controls.begin(), controls.end(), [](const UIElement* e) {
            return dynamic_cast<const Button*>(e) &&
                   e->gameObject().name().find("start") != std::string::npos;
        });
        if (at == controls.end()) at = controls.begin();
    }
    const bool onMain = screen == gm->mainMenu.get();
    std::ptrdiff_t i = at - controls.begin();
    const auto n = static_cast<std::ptrdiff_t>(controls.size());
    // The drop-down focused as the frame began. If Up, Down or Tab moves i in this same frame, the
    // comparison further down fails and its value is left alone.
    auto* list = dynamic_cast<Dropdown*>(*at);
    const bool shift = in.GetKey(Key::Shift);
    const bool left = in.GetKeyDown(Key::Left) || pad(PadButton::DpadLeft);
    const bool right = in.GetKeyDown(Key::Right) || pad(PadButton::DpadRight);
    if ((in.GetKeyDown(Key::Tab) && !shift) || in.GetKeyDown(Key::Down) || pad(PadButton::DpadDown))
        i = (i + 1) % n;
    // Adding n first keeps the remainder from going negative: with 3 controls, stepping back from
    // 0 gives (0 + 3 - 1) % 3 = 2.
    if ((in.GetKeyDown(Key::Tab) && shift) || in.GetKeyDown(Key::Up) || pad(PadButton::DpadUp))
        i = (i + n - 1) % n;
    // Comes before the drop-down case, so on the main menu left and right page the carousel
    // whatever has the focus.
    if (onMain && gm->scrollSnap) {
        if (left) gm->scrollSnap->PreviousScreen();
        if (right) gm->scrollSnap->NextScreen();
    } else if (list && i == at - controls.begin()) {
        // Left and right step the focused drop-down through its entries.
        if (left) list->setValue(list->value() - 1);
        if (right) list->setValue(list->value() + 1);
    } else {
        // With neither carousel nor drop-down to serve, right and left act as next and previous.
        if (right) i = (i + 1) % n;
        if (left) i = (i + n - 1) % n;
    }
    UIElement* f = controls[static_cast<std::size_t>(i)];
    // The second test retries a toggle or drop-down whose caption is not lit; a button needs no
    // caption.
    if (f != focus_.get() || (!litCaption_ && !dynamic_cast<Button*>(f))) setFocus(f);
    // A press acts on f, so a move and a press in one frame hit the newly focused control. A
    // drop-down wraps: with 4 entries, value 3 goes to 0. An empty one is skipped, as the
    // remainder would divide by zero.
    if (!in.GetKeyDown(Key::Enter) && !in.GetKeyDown(Key::Space) && !pad(PadButton::South)) return;
    if (auto* b = dynamic_cast<Button*>(f))
        b->Click();
    else if (auto* t = dynamic_cast<Toggle*>(f))
        t->setIsOn(!t->isOn());
    else if (auto* d = dynamic_cast<Dropdown*>(f); d && !d->options.empty())
        d->setValue((d->value() + 1) % static_cast<int>(d->options.size()));
}

}  // namespace tv
