#include "vehicles/arrowIndicator.h"

#include "platform/render.h"
#include "vehicles/finishIndicator.h"

namespace tv {

void arrowIndicator::Update() {
    auto* fi = finInd.get();
    auto* arrow = fi ? fi->arrow.get() : nullptr;
    if (!arrow) return;
    // Visibility asks every camera; only worth it once the finish is near.
    auto* r = meshRenderer.get();
    const bool hide = fi->isCloseby && r && r->isVisible();
    arrow->SetActive(!hide);
}

void arrowIndicator::OnCloned(const CloneMap& m) {
    m.fix(finInd);
    m.fix(meshRenderer);
}

}  // namespace tv
