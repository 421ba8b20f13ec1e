/*
 * Draws one material at random at start and gives it to every listed part that has a renderer, so
 * the parts match; with no materials nothing changes.
 */
#include "vehicles/ColorChanger.h"

namespace tv {

void ColorChanger::Awake() {
    random = Random();
}

void ColorChanger::Start() {
    if (ObjMaterials.empty()) return;
    const auto index =
        static_cast<std::size_t>(random.Range(0, static_cast<int>(ObjMaterials.size())));
    for (auto& o : ObjToRecolor)
        if (auto* go = o.get())
            if (auto* r = go->GetComponent<Renderer>()) r->setSharedMaterial(ObjMaterials[index]);
}

void ColorChanger::OnCloned(const CloneMap& m) {
    m.fix(ObjToRecolor);
}

}  // namespace tv
