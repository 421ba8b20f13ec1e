#pragma once
// Base of the single-instance service components: `Instance(scene)` finds the active one or
// makes an object that carries it.
#include <string>
#include <typeinfo>

#include "platform/scene.h"

namespace tv {

template <class T>
class MonoSingleton : public ComponentT<T> {
  public:
    static T* Instance(Scene& scene) {
        // A stale pointer from a scene that has gone, or one queued for destruction, is no
        // instance at all.
        if (instance && (&instance->scene() != &scene || instance->gameObject().destroyQueued()))
            instance = nullptr;
        if (!instance) instance = scene.FindObjectOfType<T>();
        if (!instance) {
            GameObject* go = scene.CreateGameObject(T::kTypeName);
            instance = go->AddComponent<T>();
        }
        return instance;
    }
    // The current instance without creating one.
    static T* existing() { return instance; }

    MonoSingleton() = default;
    MonoSingleton(const MonoSingleton& o) : ComponentT<T>(o) {}
    ~MonoSingleton() override {
        if (instance == this) instance = nullptr;
    }

  protected:
    static inline T* instance = nullptr;
};

}  // namespace tv
