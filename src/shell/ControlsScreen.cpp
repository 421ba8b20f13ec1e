/*
 * Waits for one fresh input for a chosen place and writes it into the shared binding table. listen
 * records which pad buttons are held and where the axes rest; from a later frame on, Update
 * compares against that record and hands the first new input to finish, or calls cancel. Both end
 * the listening, note the frame and redraw through refresh, which rebuilds the captions from the
 * table, so the screen keeps no bindings of its own.
 */
#include "shell/ControlsScreen.h"

#include <cmath>

#include "platform/platform.h"

namespace tv {

namespace {
// A stick or trigger counts once it is pushed this far from where it rested.
constexpr float kAxisPush = 0.6f;
}  // namespace

void ControlsScreen::OnCloned(const CloneMap& m) {
    for (Place& p : places) {
        m.fix(p.button);
        m.fix(p.caption);
    }
    m.fix(status);
}

void ControlsScreen::OnEnable() {
    if (Text* s = status.get()) s->text = "Choose a control to change it";
    refresh();
}

void ControlsScreen::refresh() {
    const auto& table = platform().input.bindings;
    shownStyle_ = platform().input.padStyle;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // The place that listens turns white.
        if (Button* b = places[i].button.get())
            if (auto* face = b->gameObject().GetComponent<Image>()) {
                // Taken once, from the first face found, and reused for every idle place, so the
                // buttons must share one resting colour.
                if (!faceColor_) faceColor_ = face->color;
                face->color = listening_ == i ? Color::white() : *faceColor_;
            }
        Text* t = places[i].caption.get();
        if (!t) continue;
        if (listening_ == i) {
            t->text = "...";
            continue;
        }
        const Binding* b = bindingAt(table, places[i].action, places[i].slot);
        t->text = b ? b->inputName(platform().input.padStyle) : "-";
    }
}

bool ControlsScreen::hasKeys() const {
    // The stop frame still counts, or the Escape that cancelled could also act on the menus in
    // that same frame.
    return listening_ || stopFrame_ == scene().time().frameCount;
}

void ControlsScreen::listen(std::size_t place) {
    if (place >= places.size()) return;
    listening_ = place;
    listenFrame_ = scene().time().frameCount;
    const Input& in = platform().input;
    // A button already held now must be released before it can count as a new press.
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b)
        padWas_[b] = in.padButton(static_cast<PadButton>(b));
    for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a)
        axisRest_[a] = in.pad(static_cast<PadAxis>(a));
    const Place& p = places[place];
    if (Text* s = status.get())
        s->text =
            std::string(p.slot == BindSlot::Pad
                            ? "Press a pad button, or push a stick or trigger, for "
                            : "Press a key for ") +
            actionName(p.action) +
            (p.slot == BindSlot::Pad
                 ? std::string(" (") + padButtonName(PadButton::East, in.padStyle) + " cancels)"
                 : std::string(" (Escape cancels)"));
    refresh();
}

void ControlsScreen::cancel() {
    if (!listening_) return;
    listening_.reset();
    stopFrame_ = scene().time().frameCount;
    if (Text* s = status.get()) s->text = "Nothing changed";
    refresh();
}

void ControlsScreen::restoreDefaults() {
    // Cancelling comes first because it writes its own status text, which the line below then
    // replaces.
    cancel();
    platform().input.bindings = defaultBindings();
    platform().storeBindings();
    if (Text* s = status.get()) s->text = "The default controls are back";
    refresh();
}

void ControlsScreen::finish(const Binding& input) {
    // Copied before the reset, which discards the index. Listening ends even when rebind refuses
    // the input; only a bound or swapped result is stored.
    const Place p = places[*listening_];
    listening_.reset();
    stopFrame_ = scene().time().frameCount;
    Input& in = platform().input;
    const RebindResult r = rebind(in.bindings, p.action, p.slot, input, in.padStyle);
    using O = RebindResult::Outcome;
    if (r.outcome == O::Bound || r.outcome == O::Swapped) platform().storeBindings();
    if (Text* s = status.get()) s->text = r.message;
    refresh();
}

void ControlsScreen::Update() {
    if (platform().input.padStyle != shownStyle_) refresh();  // another kind of pad came in
    if (!listening_) return;
    // The press that chose the place is not its new input.
    if (scene().time().frameCount == listenFrame_) return;
    const Input& in = platform().input;
    bool padDown[static_cast<int>(PadButton::Count)];
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        const bool held = in.padButton(static_cast<PadButton>(b));
        padDown[b] = held && !padWas_[b];
        padWas_[b] = held;
    }
    // Tested before the scans below, so these two inputs cancel and are never offered for binding.
    if (in.GetKeyDown(Key::Escape) || padDown[static_cast<int>(PadButton::East)]) {
        cancel();
        return;
    }
    for (int k = static_cast<int>(Key::Unknown) + 1; k < static_cast<int>(Key::Count); ++k)
        if (in.GetKeyDown(static_cast<Key>(k))) {
            // The action here is only a filler: finish passes the place's own action and slot to
            // rebind.
            finish(Binding::ofKey(DriveAction::Throttle, static_cast<Key>(k)));
            return;
        }
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b)
        if (padDown[b]) {
            finish(Binding::ofButton(DriveAction::Throttle, static_cast<PadButton>(b)));
            return;
        }
    for (int a = 0; a < static_cast<int>(PadAxis::Count); ++a) {
        const float v = in.pad(static_cast<PadAxis>(a));
        // With a push of 0.6, the rest value must be under 0.3. A trigger resting at 0.5 is
        // ignored at 0.9; once it drops to 0.1, that becomes its rest and the next push to 0.7
        // counts.
        if (std::abs(v) >= kAxisPush && std::abs(axisRest_[a]) < kAxisPush / 2) {
            finish(Binding::ofAxis(DriveAction::Throttle, static_cast<PadAxis>(a), v));
            return;
        }
        // A stick that rested pushed counts once it has been let go.
        if (std::abs(v) < kAxisPush / 2) axisRest_[a] = v;
    }
}

}  // namespace tv
