#pragma once
// Base of the single-instance service components: `Instance(scene)` finds the scene's active
// one or makes an object that carries it. Each scene keeps its own instance.
#include <string>
#include <typeinfo>

#include "platform/scene.h"

namespace tv {

template <class T>
class MonoSingleton : public ComponentT<T> {
  public:
    static T* Instance(Scene& scene) {
        Slot& slot = slotOf(scene);
        // One queued for destruction is no instance at all.
        T* instance = slot.instance.get();
        if (instance && instance->gameObject().destroyQueued()) instance = nullptr;
        if (!instance) instance = scene.FindObjectOfType<T>();
        if (!instance) {
            GameObject* go = scene.CreateGameObject(T::kTypeName);
            instance = go->AddComponent<T>();
        }
        slot.instance = instance;
        return instance;
    }
    // The scene's current instance without creating one.
    static T* existing(Scene& scene) {
        const Slot* slot = scene.system<Slot>();
        return slot ? slot->instance.get() : nullptr;
    }

    MonoSingleton() = default;
    MonoSingleton(const MonoSingleton& o) : ComponentT<T>(o) {}

  private:
    // The handle goes dead with its target, so a destroyed instance needs no unhooking.
    struct Slot : SceneSystem {
        Ref<T> instance;
    };
    static Slot& slotOf(Scene& scene) {
        if (auto* s = scene.system<Slot>()) return *s;
        return *scene.emplaceSystem<Slot>();
    }
};

}  // namespace tv
