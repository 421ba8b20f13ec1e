#include "shell/KeyHints.h"

#include <algorithm>

#include "platform/input_names.h"
#include "platform/platform.h"

namespace tv {

void KeyHints::OnEnable() {
    fill();
}

void KeyHints::Update() {
    if (platform().input.bindings != shown_) fill();
}

void KeyHints::fill() {
    shown_ = platform().input.bindings;
    const std::vector<ControlHint> rows = controlHints(shown_);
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
    if (images_.empty() && texts_.empty()) {
        for (Image* i : c->GetComponentsInChildren<Image>(true)) images_.emplace_back(i, i->color);
        for (Text* t : c->GetComponentsInChildren<Text>(true)) texts_.emplace_back(t, t->color);
    }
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
    if (shown_ >= hold + fade) {
        c->SetActive(false);
        return;
    }
    setStrength(shown_ <= hold ? 1.0f : 1.0f - (shown_ - hold) / fade);
}

void FirstTripHints::setStrength(float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    for (auto& [ref, full] : images_)
        if (Image* i = ref.get()) i->color = Color(full.r, full.g, full.b, full.a * k);
    for (auto& [ref, full] : texts_)
        if (Text* t = ref.get()) t->color = Color(full.r, full.g, full.b, full.a * k);
}

void FirstTripHints::OnCloned(const CloneMap& m) {
    m.fix(card);
    images_.clear();
    texts_.clear();
}

}  // namespace tv
