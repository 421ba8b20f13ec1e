#pragma once
// One display vehicle of the achievement gallery.
#include <vector>

#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

class unlocked : public ComponentT<unlocked> {
  public:
    std::vector<Ref<Renderer>> objectsChangeColor;
    MaterialPtr openMaterial;

    // Gives every listed part the open look.
    void unlockColors();

    void OnCloned(const CloneMap& m) override { m.fix(objectsChangeColor); }
};

}  // namespace tv
