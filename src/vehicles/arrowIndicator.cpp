#include "vehicles/arrowIndicator.h"

#include "gameplay/spawner.h"
#include "platform/render.h"
#include "vehicles/finishIndicator.h"

namespace tv {

void arrowIndicator::Update() {
    auto* sp = Spawner.get();
    auto* fi = sp ? sp->finInd.get() : nullptr;
    auto* arrow = fi ? fi->arrow.get() : nullptr;
    if (!arrow) return;
    auto* r = meshRenderer.get();
    const bool inView = r && r->isVisible();
    arrow->SetActive(!(inView && fi->isCloseby));
}

void arrowIndicator::OnCloned(const CloneMap& m) {
    m.fix(Spawner);
    m.fix(meshRenderer);
}

}  // namespace tv
