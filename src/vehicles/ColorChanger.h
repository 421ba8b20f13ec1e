#pragma once
// Gives a spawned vehicle one random colour over all its listed parts.
#include <cstdint>
#include <vector>

#include "platform/random.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

class ColorChanger : public ComponentT<ColorChanger> {
  public:
    static inline std::int32_t numOfObjToRecolor = 0;

    std::vector<Ref<GameObject>> ObjToRecolor =
        std::vector<Ref<GameObject>>(static_cast<std::size_t>(numOfObjToRecolor));
    std::vector<MaterialPtr> ObjMaterials;
    Random random{0};

    void Awake() override;
    void Start() override;
    void OnCloned(const CloneMap& m) override;
};

}  // namespace tv
