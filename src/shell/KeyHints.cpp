/*
 * Turns the table of input bindings into readable rows for on-screen labels, and separately shows
 * a card that fades away. controlHints filters the bindings by action, names their inputs and
 * joins the names. KeyHints writes those rows into its labels and keeps a copy of the table, which
 * it compares with the live one on each update. FirstTripHints does not use the table: it records
 * the card's colours once, then scales their alpha as game time passes.
 */
#include "shell/KeyHints.h"

#include <algorithm>

#include "platform/platform.h"

namespace tv {

namespace {

bool isTrigger(PadAxis a) {
    return a == PadAxis::TriggerLeft || a == PadAxis::TriggerRight;
}

const char* stickName(PadAxis a) {
    return a == PadAxis::LeftX || a == PadAxis::LeftY ? "left stick" : "right stick";
}

std::vector<Binding> of(const std::vector<Binding>& table, DriveAction a) {
    std::vector<Binding> out;
    for (const Binding& b : table)
        if (b.action == a) out.push_back(b);
    return out;
}

// The separator goes before every part but the first; an empty list reads "not bound", so an
// action without inputs still shows something.
std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s.empty() ? "not bound" : s;
}

// Keys first, then the pad, each in the table's order.
std::vector<std::string> names(const std::vector<Binding>& bs) {
    std::vector<std::string> keys, pad;
    for (const Binding& b : bs) (b.isKey() ? keys : pad).push_back(b.inputName());
    keys.insert(keys.end(), pad.begin(), pad.end());
    return keys;
}

}  // namespace

std::vector<ControlHint> controlHints(const std::vector<Binding>& table) {
    std::vector<ControlHint> rows;
    rows.push_back({"Accelerate", joined(names(of(table, DriveAction::Throttle)))});
    rows.push_back({"Brake, reverse", joined(names(of(table, DriveAction::Reverse)))});
    // Steering pairs the n-th left input with the n-th right one of the same kind; the two
    // halves of one stick read as the stick.
    auto split = [](const std::vector<Binding>& bs, bool keys) {
        std::vector<Binding> out;
        for (const Binding& b : bs)
            if (b.isKey() == keys) out.push_back(b);
        return out;
    };
    const auto left = of(table, DriveAction::SteerLeft), right = of(table, DriveAction::SteerRight);
    std::vector<std::string> steer;
    // Keys and pad inputs are paired separately, so a key is never matched with a pad input.
    for (bool keys : {true, false}) {
        const auto l = split(left, keys), r = split(right, keys);
        // Runs to the longer list so that unpaired inputs still appear: left keys A and Q with
        // right key D give "A / D, Q (left)".
        for (std::size_t i = 0; i < std::max(l.size(), r.size()); ++i) {
            if (i < l.size() && i < r.size()) {
                const Binding &a = l[i], &b = r[i];
                // Only opposite directions of one axis merge into a stick name. Triggers are kept
                // out because stickName would call them "right stick".
                if (a.source == Binding::Source::PadAxis && b.source == Binding::Source::PadAxis &&
                    a.axis == b.axis && a.direction != b.direction && !isTrigger(a.axis))
                    steer.push_back(stickName(a.axis));
                else
                    steer.push_back(a.inputName() + " / " + b.inputName());
            } else if (i < l.size()) {
                steer.push_back(l[i].inputName() + " (left)");
            } else {
                steer.push_back(r[i].inputName() + " (right)");
            }
        }
    }
    rows.push_back({"Steer", joined(steer)});
    // The menus' own keys (MenuKeys), not in the table.
    rows.push_back({"Pause", "Escape, Start"});
    return rows;
}

void KeyHints::OnEnable() {
    fill();
}

void KeyHints::Update() {
    // Comparing the whole table catches any change to the bindings without a notification from
    // whoever made it.
    if (platform().input.bindings != shown_) fill();
}

void KeyHints::fill() {
    shown_ = platform().input.bindings;
    const std::vector<ControlHint> rows = controlHints(shown_);
    // The label lists may be shorter than the rows: rows without a label are skipped, and surplus
    // labels keep their text.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < actions.size())
            if (Text* t = actions[i].get()) t->text = rows[i].action;
        if (i < inputs.size())
            if (Text* t = inputs[i].get()) t->text = rows[i].inputs;
    }
}

void KeyHints::OnCloned(const CloneMap& m) {
    m.fix(actions);
    m.fix(inputs);
}

void FirstTripHints::OnEnable() {
    GameObject* c = card.get();
    if (!c) return;
    // Colours are recorded only while both lists are empty. Recording again after a fade would
    // take the faded alpha for the full one.
    if (images_.empty() && texts_.empty()) {
        for (Image* i : c->GetComponentsInChildren<Image>(true)) images_.emplace_back(i, i->color);
        for (Text* t : c->GetComponentsInChildren<Text>(true)) texts_.emplace_back(t, t->color);
    }
    // Each enabling starts the card afresh, at full strength and with the whole hold time ahead.
    shown_ = 0;
    setStrength(1);
    c->SetActive(true);
}

void FirstTripHints::OnDisable() {
    if (GameObject* c = card.get()) c->SetActive(false);
}

void FirstTripHints::Update() {
    GameObject* c = card.get();
    if (!c || !c->activeSelf()) return;
    // Game time: a paused run keeps the card for after the pause.
    shown_ += scene().time().deltaTime;
    // Testing the end first also covers a fade of zero: past hold the card is already hidden, so
    // the division below is not reached.
    if (shown_ >= hold + fade) {
        c->SetActive(false);
        return;
    }
    // With a hold of 6 and a fade of 2, the strength is 1 up to 6, 0.5 at 7 and 0.25 at 7.5.
    setStrength(shown_ <= hold ? 1.0f : 1.0f - (shown_ - hold) / fade);
}

// Scales the recorded alpha, not the current one, so repeated calls do not compound and a
// half-transparent image keeps its proportion.
void FirstTripHints::setStrength(float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    for (auto& [ref, full] : images_)
        if (Image* i = ref.get()) i->color = Color(full.r, full.g, full.b, full.a * k);
    for (auto& [ref, full] : texts_)
        if (Text* t = ref.get()) t->color = Color(full.r, full.g, full.b, full.a * k);
}

// The recorded entries point at the original's images and texts. Emptying the lists makes the
// clone collect those of its own card when it is enabled.
void FirstTripHints::OnCloned(const CloneMap& m) {
    m.fix(card);
    images_.clear();
    texts_.clear();
}

}  // namespace tv
