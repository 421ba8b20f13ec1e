#pragma once
// Scene objects, transforms, components, handles and the frame loop.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace tv {

class Scene;
class GameObject;
class Component;
class Collider;
struct Collision;
struct Platform;

// Base of everything a handle can point at.
class Object {
  public:
    Scene& scene() const { return *scene_; }
    std::uint32_t handleSlot() const { return slot_; }
    std::uint32_t handleGen() const { return gen_; }

  protected:
    Object() = default;
    Object(const Object&) {}  // a copy is a new object: it gets its own handle
    Object& operator=(const Object&) { return *this; }

  private:
    friend class Scene;
    friend class GameObject;
    Scene* scene_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t gen_ = 0;
};

// A handle that knows when its target has been destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p);
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool alive() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    // Pointer held, whether alive or not; only for identity (e.g. clone maps).
    T* raw() const { return ptr_; }

  private:
    T* ptr_ = nullptr;
    Scene* scene_ = nullptr;
    std::uint32_t slot_ = 0, gen_ = 0;
};

class Transform {
  public:
    GameObject& gameObject() const { return *go_; }

    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& q);
    void setLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const;
    void setLocalEulerAngles(const Vec3& deg);

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void setPositionAndRotation(const Vec3& p, const Quat& q);
    Vec3 eulerAngles() const;  // degrees, each in [0, 360)
    void setEulerAngles(const Vec3& deg);

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Mat4 localMatrix() const;
    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    void Translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
    void Rotate(const Vec3& eulerDeg) { setLocalRotation(localRot_ * quatFromEuler(eulerDeg)); }
    void LookAt(const Vec3& target, const Vec3& up = {0, 1, 0});

    Transform* parent() const { return parent_; }
    // worldPositionStays keeps the world placement; otherwise the local values stay.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int i);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Direct child by name, or a path "a/b".
    Transform* Find(std::string_view name) const;
    bool IsChildOf(const Transform& other) const;
    Transform* root();

    // Bumped on every change of this node's placement or of an ancestor's; lets
    // physics see teleports without comparing poses.
    std::uint64_t poseVersion() const;
    // This node's own placement changes only, ancestors left out.
    std::uint64_t localPoseVersion() const { return version_; }

  private:
    friend class GameObject;
    friend class Scene;
    void touch();

    GameObject* go_ = nullptr;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPos_{0};
    Quat localRot_{1, 0, 0, 0};
    Vec3 localScale_{1};
    std::uint64_t version_ = 1;
    // localToWorldMatrix as of poseVersion() == worldVersion_: hundreds of replays under one
    // parent ask for it many times a step, and it only changes when a pose does.
    mutable Mat4 world_{1};
    mutable std::uint64_t worldVersion_ = 0;
    mutable Quat worldRot_{1, 0, 0, 0};  // rotation(), the same way
    mutable std::uint64_t worldRotVersion_ = 0;
    // worldToLocalMatrix, the inverse of world_ as of worldVersion_ == inverseVersion_: the
    // parts of a vehicle are placed under the same parent many times a step.
    mutable Mat4 inverse_{1};
    mutable std::uint64_t inverseVersion_ = 0;
    // localMatrix as of version_ == localVersion_: a vehicle's world matrices are rebuilt
    // every step through ancestors that mostly stand still.
    mutable Mat4 local_{1};
    mutable std::uint64_t localVersion_ = 0;
};

struct CloneMap;

class Component : public Object {
  public:
    virtual ~Component() = default;

    GameObject& gameObject() const { return *go_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;
    Platform& platform() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool awoken() const { return awoken_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Hooks, called by the scene.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationFocus(bool) {}

    // Deep copy for instantiate; ComponentT provides it from the copy constructor.
    virtual std::unique_ptr<Component> clone() const = 0;
    // After a clone: point references into the copied hierarchy at the copies.
    virtual void OnCloned(const CloneMap&) {}

    // Runs the routine now up to its first wait; it then resumes once per frame after Update.
    RoutineId StartCoroutine(Routine r);
    // Brings an idle component (setHooksIdle) back into the frame loop, for whatever it
    // waited on.
    void wakeHooks() { setHooksIdle(false); }
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

  protected:
    Component() = default;
    Component(const Component& o)
        : Object(o), hooks_(o.hooks_), enabled_(o.enabled_), hooksIdle_(o.hooksIdle_) {}
    Component& operator=(const Component&) = delete;

    // Which per-step hooks the class overrides, so the frame loop visits only those.
    enum HookBits : std::uint8_t { kFixedHook = 1, kUpdateHook = 2, kLateHook = 4 };
    std::uint8_t hooks_ = kFixedHook | kUpdateHook | kLateHook;

    // For a component whose per-step hooks would return at once in its present state (a
    // stopped effect): the frame loop leaves it out until it says otherwise.
    void setHooksIdle(bool idle);

  private:
    friend class GameObject;
    friend class Scene;
    GameObject* go_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool onEnableCalled_ = false;  // OnEnable ran and OnDisable has not yet
    bool destroyQueued_ = false;
    bool hooksIdle_ = false;
};

// CRTP helper that gives a component its clone().
template <class D, class Base = Component>
class ComponentT : public Base {
  public:
    ComponentT() { this->hooks_ = hooksOf(); }
    ComponentT(const ComponentT& o) : Base(o) { this->hooks_ = hooksOf(); }

    std::unique_ptr<Component> clone() const override {
        return std::make_unique<D>(static_cast<const D&>(*this));
    }

  private:
    // A hook counts as overridden when name lookup finds it declared below Component.
    static constexpr std::uint8_t hooksOf() {
        std::uint8_t h = 0;
        if (!std::is_same_v<decltype(&D::FixedUpdate), void (Component::*)()>)
            h |= Component::kFixedHook;
        if (!std::is_same_v<decltype(&D::Update), void (Component::*)()>)
            h |= Component::kUpdateHook;
        if (!std::is_same_v<decltype(&D::LateUpdate), void (Component::*)()>)
            h |= Component::kLateHook;
        return h;
    }
};

class GameObject : public Object {
  public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    bool destroyQueued() const { return destroyQueued_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyQueued_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Scene;
    friend class Transform;
    friend class Component;
    explicit GameObject(std::string name);
    void attach(std::unique_ptr<Component> c);
    template <class F>
    void forEachInSubtree(F&& f, bool includeInactive) const;

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyQueued_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

struct CloneMap {
    std::unordered_map<const Object*, Object*> map;
    // The copy of `o` if it lies in the copied hierarchy, else `o` itself.
    template <class T>
    T* fix(T* o) const {
        if (!o) return o;
        auto it = map.find(o);
        return it == map.end() ? o : static_cast<T*>(it->second);
    }
    template <class T>
    void fix(Ref<T>& r) const {
        if (T* p = r.get()) r = fix(p);
    }
    template <class T>
    void fix(std::vector<Ref<T>>& v) const {
        for (auto& r : v) fix(r);
    }
};

// Game time, as components read it.
struct Time {
    float deltaTime = 0;          // game time of this frame (fixedDeltaTime inside FixedUpdate)
    float unscaledDeltaTime = 0;  // real time of this frame
    double time = 0;              // game time since start
    double unscaledTime = 0;
    double fixedTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    int maxFixedStepsPerFrame = 8;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
    float frameDeltaTime = 0;  // this frame's game delta, also inside FixedUpdate
};

// Engine systems (physics, audio, input, preferences) hook into the frame loop here.
class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    virtual void beginFrame(Scene&) {}
    // After every component's FixedUpdate of one fixed step.
    virtual void fixedStep(Scene&, float dt) {}
    virtual void afterLateUpdate(Scene&) {}
    virtual void endFrame(Scene&) {}
    // The object is about to be freed (end of frame, or scene teardown).
    virtual void objectDestroyed(GameObject&) {}
    virtual void activeChanged(GameObject&) {}
};

class Scene {
  public:
    explicit Scene(Platform& platform);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Platform& platform() const { return *platform_; }
    // The scene's own clock, which its random generators seed from (Clock::Own).
    Clock::Own& clock() { return clock_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }

    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    // Deep copy of original (children and components) placed at a world position and rotation
    // under parent; Awake and OnEnable run if the copy is active.
    GameObject* Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

    void Destroy(GameObject* go, float delaySeconds = 0);
    void Destroy(Component* c);

    // Active objects only, as the engine finds them.
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;

    const std::vector<GameObject*>& roots() const { return roots_; }
    std::size_t objectCount() const;

    // While alive, Awake of newly created components waits, so a builder can add every
    // component of an object before any of them wakes. Nested scopes are fine.
    class BuildScope {
      public:
        explicit BuildScope(Scene& s) : s_(s), clock_(s.clock_) { ++s_.buildDepth_; }
        ~BuildScope() {
            if (--s_.buildDepth_ == 0) s_.flushPendingAwake();
        }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        Scene& s_;
        Clock::Use clock_;  // the build's Awake and OnEnable read the scene's clock
    };

    // One frame of `realDt` seconds of real time. Nothing once the scene has shut down.
    void step(float realDt);
    // The scene goes down as at the end of the program: first every enabled component is
    // disabled, then every awoken one destroyed, each pass in hierarchy order (roots in order,
    // an object's components before its children), so every component's own rule for going
    // down runs while the others are still there. Destroys pending from this frame complete
    // first. Once only; the objects are freed with the scene.
    void shutdown();
    bool isShutDown() const { return shutDown_; }
    void sendApplicationPause(bool paused);
    void sendApplicationFocus(bool focused);

    void addSystem(SceneSystem* sys) {
        systems_.push_back(sys);
        systemFound_.clear();
    }
    void removeSystem(SceneSystem* sys) {
        std::erase(systems_, sys);
        systemFound_.clear();
    }
    // Owned systems live as long as the scene and are torn down after every object.
    template <class T, class... Args>
    T* emplaceSystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = s.get();
        ownedSystems_.push_back(std::move(s));
        addSystem(raw);
        return raw;
    }
    template <class T>
    T* system() const {
        // Components ask every frame; the answer only changes when a system comes or goes.
        const std::type_info* key = &typeid(T);
        for (const auto& [k, found] : systemFound_)
            if (k == key) return static_cast<T*>(found);
        T* found = nullptr;
        for (auto* s : systems_)
            if ((found = dynamic_cast<T*>(s))) break;
        systemFound_.emplace_back(key, found);
        return found;
    }

    bool handleAlive(std::uint32_t slot, std::uint32_t gen) const {
        return slot < handles_.size() && handles_[slot] == gen;
    }
    std::size_t liveRoutineCount() const;

  private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend struct WaitSeconds;
    friend struct WaitRealSeconds;

    struct RoutineEntry {
        Component* owner;
        RoutineId id;
        Routine::Handle h;
        std::int64_t startFrame;
        bool dead = false;
        bool running = false;
    };

    void registerHandle(Object& o);
    void releaseHandle(Object& o);
    void componentAdded(Component& c);
    void flushPendingAwake();
    void wake(Component& c);
    void becameActive(Component& c);
    void becameInactive(Component& c);
    void queueStart(Component& c);
    void runPendingStarts();
    void updateActiveInHierarchy(GameObject& go, bool parentActive,
                                 std::vector<Component*>& turnedOn,
                                 std::vector<Component*>& turnedOff);
    void applyActivation(std::vector<Component*>& on, std::vector<Component*>& off);
    void stopRoutinesOf(Component& c);
    void resumeRoutines();
    void processDestroyQueue();
    void destroyNow(GameObject& go);
    void destroyComponentNow(Component& c);
    GameObject* cloneRecursive(const GameObject& src, CloneMap& map, std::vector<Component*>& made);
    // Which components of a hook list ran the last time it was walked; good while nothing
    // has changed whether a component runs (liveEpoch_ tells).
    struct LiveIndex {
        std::vector<std::uint32_t> at;  // positions in the list
        std::uint64_t epoch = ~std::uint64_t(0);
    };
    template <class F>
    void forEachLiveComponent(std::vector<Component*>& list, LiveIndex& live, F&& f);
    static bool runsHooks(const Component* c);
    void livenessChanged() { ++liveEpoch_; }

    Clock::Own clock_;  // first: it outlives every component's destructor
    Platform* platform_;
    Time time_;
    std::vector<std::uint32_t> handles_;  // generation per slot; odd = live
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<Component*> allComponents_;  // in creation order
    // The components that override each per-step hook, in creation order.
    std::vector<Component*> fixedList_, updateList_, lateList_;
    LiveIndex fixedLive_, updateLive_, lateLive_;
    std::uint64_t liveEpoch_ = 0;
    struct TypeCache {
        bool (*is)(const Component*);
        std::vector<Component*> items;  // creation order
    };
    // Components by queried type, kept up to date as components come and go, so repeated
    // scene-wide look-ups don't test every component.
    mutable std::unordered_map<std::type_index, TypeCache> typeCache_;
    template <class T>
    const std::vector<Component*>& componentsOfType() const;
    void registerComponent(Component& c);
    void unregisterComponent(Component& c);
    std::vector<Component*> pendingAwake_;
    std::vector<Component*> pendingStart_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> destroyComponentQueue_;
    struct Delayed {
        Ref<GameObject> go;
        double at;
    };
    std::vector<Delayed> delayedDestroy_;
    std::vector<RoutineEntry> routines_;
    RoutineId nextRoutineId_ = 1;
    int buildDepth_ = 0;
    double fixedAccumulator_ = 0;
    bool tearingDown_ = false;
    bool shutDown_ = false;
    bool componentsDirty_ = false;
    std::vector<SceneSystem*> systems_;
    // system<T>() answers (none included) since systems_ last changed, by type.
    mutable std::vector<std::pair<const std::type_info*, void*>> systemFound_;
    std::vector<std::unique_ptr<SceneSystem>> ownedSystems_;
};

// ---- templates ----

template <class T>
Ref<T>::Ref(T* p) : ptr_(p) {
    if (p) {
        const Object& o = *p;
        scene_ = &o.scene();
        slot_ = o.handleSlot();
        gen_ = o.handleGen();
    }
}

template <class T>
T* Ref<T>::get() const {
    if (!ptr_ || !scene_ || !scene_->handleAlive(slot_, gen_)) return nullptr;
    return ptr_;
}

template <class F>
void GameObject::forEachInSubtree(F&& f, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    f(*this);
    for (auto* ch : transform_.children_) ch->go_->forEachInSubtree(f, includeInactive);
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    forEachInSubtree(
        [&](const GameObject& g) {
            if (!found) found = g.GetComponent<T>();
        },
        includeInactive);
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    forEachInSubtree(
        [&](const GameObject& g) {
            for (auto* c : g.GetComponents<T>()) out.push_back(c);
        },
        includeInactive);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return go_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return go_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return go_->GetComponentInParent<T>();
}

template <class T>
const std::vector<Component*>& Scene::componentsOfType() const {
    auto it = typeCache_.find(std::type_index(typeid(T)));
    if (it == typeCache_.end()) {
        TypeCache tc;
        tc.is = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
        for (auto* c : allComponents_)
            if (c && tc.is(c)) tc.items.push_back(c);
        it = typeCache_.emplace(std::type_index(typeid(T)), std::move(tc)).first;
    }
    return it->second.items;
}

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
    for (auto* c : componentsOfType<T>()) {
        if (c->destroyQueued_) continue;
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
        return static_cast<T*>(c);
    }
    return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto* c : componentsOfType<T>()) {
        if (c->destroyQueued_) continue;
        if (!includeInactive && !c->gameObject().activeInHierarchy()) continue;
        out.push_back(static_cast<T*>(c));
    }
    return out;
}

}  // namespace tv
