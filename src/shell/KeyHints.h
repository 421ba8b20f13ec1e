#pragma once
// Controls cards: the active bindings, read from the one binding table, one row an action.
// `KeyHints` fills a card's rows whenever it shows and again when the table changes (a
// rebinding reads at once). `FirstTripHints` shows the run's card when a run starts, keeps it
// a few seconds and fades it out.
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

// One line of a controls card: what a player does and what does it.
struct ControlHint {
    std::string action;  // "Accelerate"
    std::string inputs;  // "Up, W, RT"
};
// The driving rows read from a binding table (accelerate, brake and reverse, steer: the left
// and right inputs paired, "Left / Right, A / D, left stick"), then pause, whose keys are the
// menus' own.
std::vector<ControlHint> controlHints(const std::vector<Binding>& table);

class KeyHints : public ComponentT<KeyHints> {
  public:
    std::vector<Ref<Text>> actions, inputs;  // one of each a row, in controlHints' order

    void OnEnable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;

  private:
    void fill();
    std::vector<Binding> shown_;
};

// Sits below the level controller, so it wakes with every run.
class FirstTripHints : public ComponentT<FirstTripHints> {
  public:
    Ref<GameObject> card;  // on the run's display
    float hold = 4.5f;     // s at full strength
    float fade = 1.5f;     // s to fade out

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnCloned(const CloneMap& m) override;
    float shownFor() const { return shown_; }

  private:
    void setStrength(float k);
    float shown_ = 0;
    // Every picture and text of the card with its colour at full strength.
    std::vector<std::pair<Ref<Image>, Color>> images_;
    std::vector<std::pair<Ref<Text>, Color>> texts_;
};

}  // namespace tv
