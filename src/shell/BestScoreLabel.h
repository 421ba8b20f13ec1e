#pragma once
// The main menu's hint card tells the player what "beat previous score" means: once there is
// a best score it shows it under the hint ("BEST : 4210") and the card grows to hold it.
#include "platform/math.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tv {

class GameMonitor;

class BestScoreLabel : public ComponentT<BestScoreLabel> {
  public:
    Ref<GameMonitor> gameMonitor;
    Ref<Text> label;   // hidden while there is no best score
    Ref<Image> plate;  // the card behind the hint and the score
    Vec2 plateWithout{200, 100}, plateWith{200, 150};
    Vec2 centreWithout{0, 0}, centreWith{0, -25};  // the card's local position

    void Update() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
