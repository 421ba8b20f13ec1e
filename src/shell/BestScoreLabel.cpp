/*
 * Copies the score each frame, so a new best appears without anything having to notify this label.
 */
#include "shell/BestScoreLabel.h"

#include <string>

#include "shell/GameMonitor.h"

namespace tv {

void BestScoreLabel::Update() {
    GameMonitor* gm = gameMonitor.get();
    Text* t = label.get();
    if (!gm || !t) return;
    // Zero means no best yet: the label is hidden, its old text stays and the card takes its
    // smaller layout.
    const bool any = gm->highScore > 0;
    if (t->gameObject().activeSelf() != any) t->gameObject().SetActive(any);
    if (any) t->text = "BEST : " + std::to_string(gm->highScore);
    if (Image* p = plate.get()) {
        p->size = any ? plateWith : plateWithout;
        p->transform().setLocalPosition(Vec3(any ? centreWith : centreWithout, 0));
    }
}

void BestScoreLabel::OnCloned(const CloneMap& m) {
    m.fix(gameMonitor);
    m.fix(label);
    m.fix(plate);
}

}  // namespace tv
