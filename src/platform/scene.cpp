/*
 * Keeps a tree of transforms with their game objects and components, and drives their life cycle
 * frame by frame. Pose changes stamp a version on a transform, and cached matrices are rebuilt
 * when the versions on the path to the root say so. Activation changes are first collected over a
 * subtree and then turned into Awake, OnEnable or OnDisable calls, while Start waits in a queue.
 * The step method runs starts, fixed steps, updates, routines and late updates in that order, then
 * frees what was queued for destruction. Hooks may change the scene while it is being walked, so
 * loops use indices, swapped-out batches and repeated checks.
 */
#include "platform/scene.h"

#include <cassert>

#include "platform/log.h"
#include "platform/platform.h"

namespace tv {
namespace {
// Shared by all transforms, so no two changes get the same number and versions can be compared
// across a parent chain. It is a plain integer: transforms must not be changed from several
// threads at once.
std::uint64_t g_poseCounter = 1;
}

// ---------------- Transform ----------------

void Transform::touch() {
    version_ = ++g_poseCounter;
}

// The newest version among this transform and its ancestors. With 5 here and 9 on the parent the
// result is 9; moving this transform next stamps it with 10 or more, so a cache keyed on 9 is seen
// as stale. No child has to be notified when a parent moves.
std::uint64_t Transform::poseVersion() const {
    std::uint64_t v = version_;
    for (const Transform* t = parent_; t; t = t->parent_) v = std::max(v, t->version_);
    return v;
}

void Transform::setLocalPosition(const Vec3& p) {
    localPos_ = p;
    touch();
}
void Transform::setLocalRotation(const Quat& q) {
    // The rotation products elsewhere assume unit quaternions, so input is normalised on the way
    // in.
    localRot_ = glm::normalize(q);
    touch();
}
void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    touch();
}
Vec3 Transform::localEulerAngles() const {
    return eulerFromQuat(localRot_);
}
void Transform::setLocalEulerAngles(const Vec3& deg) {
    setLocalRotation(quatFromEuler(deg));
}

Mat4 Transform::localMatrix() const {
    // Compares with this transform's own version only: a parent's move leaves the local matrix
    // valid. A point is scaled first, then rotated, then translated.
    if (localVersion_ != version_) {
        Mat4 m = glm::translate(Mat4(1), localPos_) * glm::mat4_cast(localRot_);
        local_ = glm::scale(m, localScale_);
        localVersion_ = version_;
    }
    return local_;
}

Mat4 Transform::localToWorldMatrix() const {
    // Versions only grow, so any change on the way up gives a new one.
    const std::uint64_t v = poseVersion();
    if (v != worldVersion_) {
        // Ancestors multiply from the left, nearest parent first, so the root's matrix is applied
        // last. Their cached local matrices are reused; their world matrices are not touched.
        Mat4 m = localMatrix();
        for (const Transform* t = parent_; t; t = t->parent_) m = t->localMatrix() * m;
        world_ = m;
        worldVersion_ = v;
    }
    return world_;
}

Mat4 Transform::worldToLocalMatrix() const {
    // Called for its side effect: it brings world_ and worldVersion_ up to date, which the test
    // below relies on. The inverse is worked out only when asked for, once per world matrix.
    localToWorldMatrix();
    if (inverseVersion_ != worldVersion_) {
        inverse_ = glm::inverse(world_);
        inverseVersion_ = worldVersion_;
    }
    return inverse_;
}

Vec3 Transform::position() const {
    if (!parent_) return localPos_;
    return Vec3(parent_->localToWorldMatrix() * Vec4(localPos_, 1));
}

// Combines rotations alone, so scale in the chain has no influence. The cache has its own version
// because the world matrix may be refreshed at other times than this value.
Quat Transform::rotation() const {
    if (!parent_) return localRot_;
    const std::uint64_t v = poseVersion();
    if (v != worldRotVersion_) {
        Quat q = localRot_;
        for (const Transform* t = parent_; t; t = t->parent_) q = t->localRot_ * q;
        worldRot_ = q;
        worldRotVersion_ = v;
    }
    return worldRot_;
}

// Multiplies scales per axis and ignores the rotations between them: parent (2,1,1) and child
// (3,1,1) give (6,1,1). Under a rotated parent with uneven scale this is only an approximation of
// the true world scale.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
    return s;
}

// Takes a world position and stores it in the parent's space. With an unrotated parent at x = 10
// and scale 2, world x = 14 is stored as local x = 2.
void Transform::setPosition(const Vec3& p) {
    if (!parent_)
        localPos_ = p;
    else
        localPos_ = Vec3(parent_->worldToLocalMatrix() * Vec4(p, 1));
    touch();
}

void Transform::setRotation(const Quat& q) {
    if (!parent_)
        localRot_ = glm::normalize(q);
    else
        localRot_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
    touch();
}

// The two calls can stand in either order, since each depends on the parent's pose and not on this
// transform's other values.
void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
    setPosition(p);
    setRotation(q);
}

Vec3 Transform::eulerAngles() const {
    return eulerFromQuat(rotation());
}
void Transform::setEulerAngles(const Vec3& deg) {
    setRotation(quatFromEuler(deg));
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
    return Vec3(localToWorldMatrix() * Vec4(p, 1));
}
Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    return Vec3(worldToLocalMatrix() * Vec4(p, 1));
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    Vec3 d = target - position();
    // A target this close gives no usable direction, so the current rotation stays.
    if (glm::length(d) < 1e-6f) return;
    setRotation(lookRotation(d, up));
}

// Moves the object under np, or to the scene's roots when np is null. It becomes the last sibling
// there. Asking for the present parent does nothing, so the sibling order is kept in that case.
void Transform::SetParent(Transform* np, bool worldPositionStays) {
    if (np == parent_) return;
    // The walk starts at np itself, so parenting an object to itself is refused as well as
    // parenting it below a descendant. A cycle would make the loops over parent_ endless.
    for (Transform* t = np; t; t = t->parent_)
        if (t == this) {
            Log::error("SetParent: cannot parent " + go_->name() + " under its own child");
            return;
        }
    // The world pose has to be read before the links change; afterwards the same calls would
    // answer in terms of the new parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    Scene& sc = go_->scene();
    // An object is listed in exactly one place, its parent's children_ or the scene's roots_, and
    // the two steps here keep that true.
    if (parent_)
        std::erase(parent_->children_, this);
    else
        std::erase(sc.roots_, go_);
    parent_ = np;
    if (np)
        np->children_.push_back(this);
    else
        sc.roots_.push_back(go_);
    // Otherwise the local values are kept as they are, and the object takes up a new world pose
    // relative to np.
    if (worldPositionStays) {
        Vec3 ps = np ? np->lossyScale() : Vec3(1);
        localScale_ = ws / glm::max(ps, Vec3(1e-9f));
        setPosition(wp);
        setRotation(wr);
    }
    // Needed even when no local value changed: the new parent chain may hold only older versions,
    // and the new stamp makes the cached world matrices here and in all descendants stale.
    touch();
    std::vector<Component*> on, off;
    // Moving under a hidden parent hides the whole subtree, and moving out can show it. A root
    // counts as having an active parent.
    sc.updateActiveInHierarchy(*go_, np ? np->go_->activeInHierarchy_ : true, on, off);
    sc.applyActivation(on, off);
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(i)];
}

// Roots are ordered in the scene's list of game objects and other transforms in their parent's
// children_, hence the two searches.
int Transform::GetSiblingIndex() const {
    const auto& sib = parent_ ? parent_->children_ : std::vector<Transform*>{};
    if (!parent_) {
        const auto& r = go_->scene().roots_;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (r[i] == go_) return static_cast<int>(i);
        return 0;
    }
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i] == this) return static_cast<int>(i);
    return 0;
}

// The index counts positions after this object has been taken out. In A, B, C, moving A to 1
// leaves B, C and inserts to give B, A, C. Values out of range are clamped to the front or the
// end. The pose is unaffected, so no new version is stamped.
void Transform::SetSiblingIndex(int i) {
    if (!parent_) {
        auto& r = go_->scene().roots_;
        std::erase(r, go_);
        i = std::clamp(i, 0, static_cast<int>(r.size()));
        r.insert(r.begin() + i, go_);
        return;
    }
    auto& c = parent_->children_;
    std::erase(c, this);
    i = std::clamp(i, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + i, this);
}

void Transform::SetAsLastSibling() {
    // Relies on SetSiblingIndex clamping an index that is far too large to the end.
    SetSiblingIndex(1 << 30);
}

// Follows a path of names through direct children: "Body/Door" looks for a child Body and then
// searches it for Door. If several siblings are called Body, the next one is tried when the first
// has no Door. Inactive objects are found too.
Transform* Transform::Find(std::string_view name) const {
    auto slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (auto* c : children_) {
        if (c->go_->name() == head) {
            if (slash == std::string_view::npos) return c;
            if (auto* r = c->Find(name.substr(slash + 1))) return r;
        }
    }
    return nullptr;
}

// Also true for the transform itself, not only for its descendants.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// ---------------- Component ----------------

Transform& Component::transform() const {
    return go_->transform();
}
const std::string& Component::name() const {
    return go_->name();
}
const std::string& Component::tag() const {
    return go_->tag();
}
bool Component::CompareTag(std::string_view t) const {
    return go_->CompareTag(t);
}
Platform& Component::platform() const {
    return scene().platform();
}

bool Component::isActiveAndEnabled() const {
    // A component's destroyQueued_ is set when its destruction is carried out, not when Destroy is
    // called, so it still counts as active for the rest of that frame.
    return enabled_ && !destroyQueued_ && go_->activeInHierarchy();
}

// Before Awake, or while the object is hidden, only the flag is stored; wake and becameActive read
// it later. Unlike hiding the object, disabling a component leaves its routines running.
void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Components without per-frame hooks are in none of the walked lists, so those lists' indexes
    // stay valid.
    if (go_ && hooks_) go_->scene().livenessChanged();
    if (!go_ || !go_->activeInHierarchy() || !awoken_) return;
    if (on) {
        if (!onEnableCalled_) {
            // Set before the hook runs, so that an OnEnable which disables its own component gets
            // the matching OnDisable. The flag keeps the two calls strictly paired.
            onEnableCalled_ = true;
            OnEnable();
            scene().queueStart(*this);
        }
    } else if (onEnableCalled_) {
        onEnableCalled_ = false;
        OnDisable();
    }
}

// Takes the component out of the fixed, normal and late updates without disabling it: no OnDisable
// is called and its routines go on.
void Component::setHooksIdle(bool idle) {
    if (idle == hooksIdle_) return;
    hooksIdle_ = idle;
    if (go_ && hooks_) go_->scene().livenessChanged();
}

// Takes over the coroutine and returns an id for StopCoroutine, or 0 if r is empty or the object
// is inactive. A routine that finishes before its first wait still gets an id; its entry is
// already marked dead by then.
RoutineId Component::StartCoroutine(Routine r) {
    Routine::Handle h = r.release();
    if (!h) return 0;
    Scene& sc = scene();
    if (!go_->activeInHierarchy()) {
        // The engine refuses routines on hidden objects.
        Log::warning("StartCoroutine on inactive object " + go_->name() + " ignored");
        h.destroy();
        return 0;
    }
    // Must come before the first resume, because the timed waits read the scene's clock through
    // this pointer.
    h.promise().scene = &sc;
    RoutineId id = sc.nextRoutineId_++;
    // The recorded frame number makes resumeRoutines pass over the routine for the rest of this
    // frame, as it has already run its first part.
    sc.routines_.push_back({this, id, h, sc.time_.frameCount, false, false});
    // Run up to the first wait, as the engine does when a routine starts.
    std::size_t idx = sc.routines_.size() - 1;
    sc.routines_[idx].running = true;
    h.resume();
    // The vector may have grown while the routine ran.
    for (auto& e : sc.routines_) {
        if (e.id == id) {
            e.running = false;
            if (e.h.done() || e.dead) {
                e.dead = true;
            }
            break;
        }
    }
    return id;
}

// Only marks the entry; resumeRoutines frees the coroutine later. A routine can therefore stop
// itself: it runs on to its next wait and is not resumed after that. Ids belonging to another
// component are ignored.
void Component::StopCoroutine(RoutineId id) {
    for (auto& e : scene().routines_)
        if (e.id == id && e.owner == this) e.dead = true;
}

void Component::StopAllCoroutines() {
    scene().stopRoutinesOf(*this);
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::Seconds;
    // Stored as an absolute time: at time 10 a wait of 0.5 wakes in the first eligible frame whose
    // game time has reached 10.5.
    p.wakeAt = p.scene->time_.time + seconds;
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = WaitKind::RealSeconds;
    // unscaledTime grows by the full real frame time, without the cap that step puts on game time.
    p.wakeAt = p.scene->time_.unscaledTime + seconds;
}

// ---------------- GameObject ----------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    // The transform lives inside the object and reaches the scene, the name and the active flags
    // through this pointer.
    transform_.go_ = this;
}
GameObject::~GameObject() = default;

// Owner and ownership are settled before componentAdded, because that call may run Awake at once,
// and Awake may already use the object.
void GameObject::attach(std::unique_ptr<Component> c) {
    c->go_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    scene().componentAdded(*raw);
}

// Sets the object's own switch; whether it is really active also depends on its ancestors.
// Switching on a child of a hidden parent changes activeSelf_ alone and calls no hook until the
// parent is shown.
void GameObject::SetActive(bool on) {
    if (on == activeSelf_) return;
    activeSelf_ = on;
    Transform* p = transform_.parent_;
    std::vector<Component*> turnedOn, turnedOff;
    scene().updateActiveInHierarchy(*this, p ? p->go_->activeInHierarchy_ : true, turnedOn,
                                    turnedOff);
    scene().applyActivation(turnedOn, turnedOff);
}

// ---------------- Scene ----------------

Scene::Scene(Platform& platform) : platform_(&platform) {}

// Frees everything without calling OnDisable or OnDestroy; shutdown is what runs those. Coroutine
// frames go first, since their locals may refer to components. Systems are then told of each
// object while it still exists, and components go before the objects, so a component's destructor
// can still reach other game objects.
Scene::~Scene() {
    Clock::Use use(clock_);
    tearingDown_ = true;
    for (auto& e : routines_)
        if (e.h) e.h.destroy();
    routines_.clear();
    for (auto& o : objects_)
        if (o)
            for (auto* s : systems_) s->objectDestroyed(*o);
    // Components free their engine resources in destructors; systems outlive them.
    for (auto& o : objects_)
        if (o) o->components_.clear();
    objects_.clear();
    ownedSystems_.clear();
}

// Gives the object a slot and a generation that is odd while the slot is in use. A new slot starts
// at 1, becomes 2 on release and 3 on reuse, so a handle that remembers 1 does not match the new
// occupant.
void Scene::registerHandle(Object& o) {
    o.scene_ = this;
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        handles_[slot] += 1;  // even (dead) -> odd (live)
    } else {
        slot = static_cast<std::uint32_t>(handles_.size());
        handles_.push_back(1);
    }
    o.slot_ = slot;
    o.gen_ = handles_[slot];
}

void Scene::releaseHandle(Object& o) {
    // After a release the generations differ, so a second release of the same object does nothing
    // and the slot cannot enter the free list twice.
    if (o.slot_ < handles_.size() && handles_[o.slot_] == o.gen_) {
        handles_[o.slot_] += 1;
        freeSlots_.push_back(o.slot_);
    }
}

// Inactive objects and those waiting to be destroyed are counted too.
std::size_t Scene::objectCount() const {
    std::size_t n = 0;
    for (auto& o : objects_)
        if (o) ++n;
    return n;
}

GameObject* Scene::CreateGameObject(std::string name, Transform* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    registerHandle(*raw);
    objects_.push_back(std::move(go));
    roots_.push_back(raw);
    if (parent) {
        // Passing false keeps the fresh local pose relative to the parent. SetParent also takes
        // the object out of roots_ and hides it if the parent is hidden.
        raw->transform_.SetParent(parent, false);
    }
    return raw;
}

// The hook bits decide which per-frame lists the component joins, so they must be set by now. Type
// caches already built are extended as well, or later lookups by type would miss it.
void Scene::registerComponent(Component& c) {
    livenessChanged();
    allComponents_.push_back(&c);
    if (c.hooks_ & Component::kFixedHook) fixedList_.push_back(&c);
    if (c.hooks_ & Component::kUpdateHook) updateList_.push_back(&c);
    if (c.hooks_ & Component::kLateHook) lateList_.push_back(&c);
    for (auto& [type, tc] : typeCache_)
        if (tc.is(&c)) tc.items.push_back(&c);
}

// The component must still be intact here, because the type caches test it with is(). Per-frame
// lists get a null in its place instead of being shortened: they may be in the middle of an index
// walk, and shifting entries would skip some. processDestroyQueue removes the nulls later.
void Scene::unregisterComponent(Component& c) {
    auto drop = [&](std::vector<Component*>& v) {
        std::replace(v.begin(), v.end(), &c, static_cast<Component*>(nullptr));
    };
    livenessChanged();
    drop(allComponents_);
    if (c.hooks_ & Component::kFixedHook) drop(fixedList_);
    if (c.hooks_ & Component::kUpdateHook) drop(updateList_);
    if (c.hooks_ & Component::kLateHook) drop(lateList_);
    for (auto& [type, tc] : typeCache_)
        if (tc.is(&c)) std::erase(tc.items, &c);
    std::erase(pendingStart_, &c);
    std::erase(pendingAwake_, &c);
    componentsDirty_ = true;
}

void Scene::componentAdded(Component& c) {
    registerHandle(c);
    registerComponent(c);
    // On an inactive object nothing is queued; applyActivation wakes the component when the object
    // is first shown. During a build Awake is put off, so it does not see a half-made object.
    if (c.go_->activeInHierarchy()) {
        pendingAwake_.push_back(&c);
        if (buildDepth_ == 0) flushPendingAwake();
    }
}

void Scene::flushPendingAwake() {
    // Callbacks may add more; take them in order until none remain.
    while (!pendingAwake_.empty()) {
        std::vector<Component*> batch;
        // Awake may append to pendingAwake_, so the loop runs over a swapped-out batch that cannot
        // change under it.
        batch.swap(pendingAwake_);
        for (auto* c : batch) {
            // Earlier callbacks in the batch may have hidden, woken or destroyed this one. A
            // component skipped because it is hidden is woken when its object becomes active.
            if (c->destroyQueued_ || c->awoken_ || !c->go_->activeInHierarchy()) continue;
            wake(*c);
        }
    }
}

void Scene::wake(Component& c) {
    // Set before the call, so that an activation change made inside Awake cannot wake the
    // component a second time.
    c.awoken_ = true;
    c.Awake();
    // Checked after Awake, which may have disabled the component or hidden its object. It may also
    // have switched enabled off and on, in which case setEnabled has called OnEnable already.
    if (c.enabled_ && c.go_->activeInHierarchy() && !c.destroyQueued_ && !c.onEnableCalled_) {
        c.onEnableCalled_ = true;
        c.OnEnable();
        queueStart(c);
    }
}

void Scene::queueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    pendingStart_.push_back(&c);
}

void Scene::runPendingStarts() {
    // Repeats until the queue is empty, so a component created or enabled by another's Start is
    // started in the same call.
    while (!pendingStart_.empty()) {
        std::vector<Component*> batch;
        batch.swap(pendingStart_);
        for (auto* c : batch) {
            c->startQueued_ = false;
            // One that was disabled or hidden in the meantime is dropped here. As startQueued_ is
            // already cleared, the next OnEnable queues it again.
            if (c->started_ || !c->isActiveAndEnabled()) continue;
            c->started_ = true;
            // started_ is one of the conditions in runsHooks, so the cached indexes must be
            // rebuilt.
            livenessChanged();
            c->Start();
        }
    }
}

// Settles the active flags of a whole subtree and collects the affected components, parents before
// children, without calling any component hook. Hooks run from applyActivation afterwards, so they
// see a hierarchy whose flags all agree. Systems are told at once.
void Scene::updateActiveInHierarchy(GameObject& go, bool parentActive, std::vector<Component*>& on,
                                    std::vector<Component*>& off) {
    bool now = parentActive && go.activeSelf_;
    if (now != go.activeInHierarchy_) {
        go.activeInHierarchy_ = now;
        livenessChanged();
        for (auto& c : go.components_) (now ? on : off).push_back(c.get());
        for (auto* s : systems_) s->activeChanged(go);
    }
    for (auto* ch : go.transform_.children_) updateActiveInHierarchy(*ch->go_, now, on, off);
}

void Scene::applyActivation(std::vector<Component*>& on, std::vector<Component*>& off) {
    // Everything that goes off is handled before anything comes on. The on list is checked again
    // below, because those hooks may have changed the hierarchy.
    for (auto* c : off) becameInactive(*c);
    for (auto* c : on) {
        if (c->destroyQueued_ || !c->go_->activeInHierarchy()) continue;
        if (!c->awoken_) {
            if (buildDepth_ > 0)
                pendingAwake_.push_back(c);
            else
                wake(*c);
        } else {
            becameActive(*c);
        }
    }
}

void Scene::becameActive(Component& c) {
    if (c.enabled_ && !c.onEnableCalled_) {
        c.onEnableCalled_ = true;
        c.OnEnable();
        queueStart(c);
    }
}

void Scene::becameInactive(Component& c) {
    // Hiding an object ends its components' routines for good; showing it again does not bring
    // them back.
    stopRoutinesOf(c);
    if (c.onEnableCalled_) {
        c.onEnableCalled_ = false;
        c.OnDisable();
    }
}

void Scene::stopRoutinesOf(Component& c) {
    for (auto& e : routines_)
        if (e.owner == &c) e.dead = true;
}

std::size_t Scene::liveRoutineCount() const {
    std::size_t n = 0;
    for (auto& e : routines_)
        if (!e.dead) ++n;
    return n;
}

void Scene::resumeRoutines() {
    const std::size_t count = routines_.size();  // routines started now wait for next frame
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are fetched by index again after each callback: a condition or a resumed routine
        // may start another one and make the vector reallocate. The promise lives in the coroutine
        // frame, so p stays valid through that.
        RoutineEntry& e0 = routines_[i];
        if (e0.dead || e0.startFrame == time_.frameCount) continue;
        auto& p = e0.h.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None:
            // A suspension that set no wait kind is treated like a one-frame wait.
            case WaitKind::Frame:
                ready = true;
                break;
            case WaitKind::Seconds:
                // The small margin keeps rounding in the summed clock from delaying a wake-up by a
                // whole frame.
                ready = time_.time >= p.wakeAt - 1e-9;
                break;
            case WaitKind::RealSeconds:
                ready = time_.unscaledTime >= p.wakeAt - 1e-9;
                break;
            case WaitKind::Until:
                ready = !p.until || p.until();
                break;
        }
        // Read again through the index, since the condition just evaluated may have stopped this
        // very routine.
        if (!ready || routines_[i].dead) continue;
        // Cleared before resuming, because the routine sets its next wait while it runs; clearing
        // afterwards would wipe that out.
        p.wait = WaitKind::None;
        p.until = nullptr;
        Routine::Handle h = routines_[i].h;
        routines_[i].running = true;
        h.resume();
        routines_[i].running = false;
        if (h.done()) routines_[i].dead = true;
    }
    // Free finished and stopped routines.
    for (auto& e : routines_)
        if (e.dead && !e.running && e.h) {
            // Entries without a handle are erased below. One still marked as running keeps its
            // frame and is left for a later pass.
            e.h.destroy();
            e.h = {};
        }
    std::erase_if(routines_, [](const RoutineEntry& e) { return !e.h; });
}

bool Scene::runsHooks(const Component* c) {
    return c && c->started_ && !c->hooksIdle_ && c->isActiveAndEnabled();
}

// Calls f on the components that run hooks, in list order, normally through cached positions. Say
// 0, 3 and 7 are cached and the hook at 3 disables 7: the epoch changes, and walk(4) tests every
// entry from 4 on, so 7 is left out and anything just enabled after 3 is included.
template <class F>
void Scene::forEachLiveComponent(std::vector<Component*>& list, LiveIndex& live, F&& f) {
    // Index loop: components added during the pass are visited from the next pass.
    const std::size_t n = list.size();
    auto walk = [&](std::size_t from) {
        for (std::size_t i = from; i < n; ++i)
            if (Component* c = list[i]; runsHooks(c)) f(*c);
    };
    if (live.epoch != liveEpoch_) {
        // Something changed since the last walk: look at every component once more, and
        // note who runs for the next passes.
        live.at.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (runsHooks(list[i])) live.at.push_back(static_cast<std::uint32_t>(i));
        live.epoch = liveEpoch_;
    }
    // A hook that changes who runs (enables, hides, destroys, starts) sends the rest of the
    // pass back to looking at each one, from just after the one that did it.
    const std::uint64_t epoch = liveEpoch_;
    const std::size_t count = live.at.size();
    std::size_t next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (liveEpoch_ != epoch) return walk(next);
        const std::uint32_t i = live.at[k];
        next = i + 1;
        f(*list[i]);
    }
    // Covers a change made by the last cached component, which may have enabled one further down
    // the list.
    if (liveEpoch_ != epoch) walk(next);
}

void Scene::shutdown() {
    if (shutDown_) return;
    Clock::Use use(clock_);
    // Destroys already requested are carried out in the normal way first, so the passes below deal
    // only with what is left.
    processDestroyQueue();
    shutDown_ = true;
    std::vector<Component*> order;
    auto walk = [&](auto&& self, GameObject& go) -> void {
        for (auto& c : go.components_) order.push_back(c.get());
        for (Transform* ch : go.transform_.children_) self(self, *ch->go_);
    };
    for (GameObject* r : std::vector<GameObject*>(roots_)) walk(walk, *r);
    // Hooks may queue destroys or make objects; nothing is freed before the scene goes.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;
    for (auto* c : order) ids.emplace_back(c->slot_, c->gen_);
    auto alive = [&](std::size_t i) { return handleAlive(ids[i].first, ids[i].second); };
    // All OnDisable calls come before the first OnDestroy. Objects and components stay allocated
    // until the scene's destructor.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!alive(i)) continue;
        Component& c = *order[i];
        stopRoutinesOf(c);
        if (c.onEnableCalled_) {
            c.onEnableCalled_ = false;
            c.OnDisable();
        }
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!alive(i)) continue;
        Component& c = *order[i];
        // A component that never woke gets no OnDestroy, and one already marked is not told twice.
        const bool wasAwake = c.awoken_ && !c.destroyQueued_;
        c.destroyQueued_ = true;
        if (wasAwake) c.OnDestroy();
    }
    livenessChanged();
}

void Scene::step(float realDt) {
    if (shutDown_) return;
    Clock::Use use(clock_);
    Time& t = time_;
    // Advanced first, because routines are compared with this number to tell whether they began in
    // the current frame.
    t.frameCount += 1;
    t.unscaledDeltaTime = realDt;
    t.unscaledTime += realDt;
    // A slow frame's game time is capped at what its fixed steps can cover, so the clock
    // (trip timers, routines) never runs ahead of the physics that moves the vehicles.
    const float physicsReach = float(t.maxFixedStepsPerFrame) * t.fixedDeltaTime;
    // With 5 steps of 0.02 s, say, the reach is 0.1 s: a 0.5 s frame moves game time by at most
    // 0.1 s, while unscaledTime still takes the full 0.5 s.
    float dt = std::min(std::min(realDt, t.maximumDeltaTime) * t.timeScale, physicsReach);
    t.deltaTime = dt;
    t.frameDeltaTime = dt;
    t.time += dt;

    for (auto* s : systems_) s->beginFrame(*this);

    // Ahead of the fixed steps, so that a new component gets Start before its first FixedUpdate.
    runPendingStarts();

    // Fixed steps catch up with game time; at time scale 0 none run.
    fixedAccumulator_ += dt;
    int steps = 0;
    // With 0.05 s collected and steps of 0.02 s, two steps run and 0.01 s is carried into the next
    // frame. The margin lets a step run when rounding leaves the sum a hair short.
    while (fixedAccumulator_ + 1e-7 >= t.fixedDeltaTime && steps < t.maxFixedStepsPerFrame) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        ++steps;
        t.inFixedStep = true;
        // Inside a fixed step deltaTime is the step length, so shared code can read one field in
        // either place. It is put back to the frame's value below; frameDeltaTime keeps that value
        // throughout.
        t.deltaTime = t.fixedDeltaTime;
        t.fixedTime += t.fixedDeltaTime;
        forEachLiveComponent(fixedList_, fixedLive_, [](Component& c) { c.FixedUpdate(); });
        for (auto* s : systems_) s->fixedStep(*this, t.fixedDeltaTime);
        t.inFixedStep = false;
        t.deltaTime = dt;
        runPendingStarts();
    }
    if (steps == t.maxFixedStepsPerFrame && fixedAccumulator_ >= t.fixedDeltaTime)
        fixedAccumulator_ = 0;  // too far behind: drop the rest rather than spiral

    runPendingStarts();
    forEachLiveComponent(updateList_, updateLive_, [](Component& c) { c.Update(); });
    // After all Update calls and before LateUpdate, so late hooks see what the routines moved.
    resumeRoutines();
    forEachLiveComponent(lateList_, lateLive_, [](Component& c) { c.LateUpdate(); });
    for (auto* s : systems_) s->afterLateUpdate(*this);

    // Delayed destroys whose time has come.
    for (auto& d : delayedDestroy_)
        if (d.go && t.time >= d.at - 1e-9) Destroy(d.go.get());
    // Drops entries that have just been queued, were destroyed by another call or whose object is
    // gone.
    std::erase_if(delayedDestroy_, [&](const Delayed& d) { return !d.go || d.go->destroyQueued_; });

    processDestroyQueue();
    for (auto* s : systems_) s->endFrame(*this);
}

void Scene::sendApplicationPause(bool paused) {
    // The size is read anew each round, so a callback may add components; nulls left by removed
    // ones are skipped.
    for (std::size_t i = 0; i < allComponents_.size(); ++i) {
        Component* c = allComponents_[i];
        if (c && c->awoken_ && c->isActiveAndEnabled()) c->OnApplicationPause(paused);
    }
}

void Scene::sendApplicationFocus(bool focused) {
    for (std::size_t i = 0; i < allComponents_.size(); ++i) {
        Component* c = allComponents_[i];
        if (c && c->awoken_ && c->isActiveAndEnabled()) c->OnApplicationFocus(focused);
    }
}

void Scene::Destroy(GameObject* go, float delay) {
    if (!go || go->destroyQueued_) return;
    if (delay > 0) {
        // Due by game time: at time 12 a delay of 3 falls due at 15, and a time scale of 0 holds
        // it back. The Ref lets the entry lapse if the object goes sooner.
        delayedDestroy_.push_back({Ref<GameObject>(go), time_.time + delay});
        return;
    }
    // From here on the Find methods pass over the object, though its components keep running until
    // the queue is processed.
    go->destroyQueued_ = true;
    destroyQueue_.push_back(go);
}

void Scene::Destroy(Component* c) {
    if (!c || c->destroyQueued_) return;
    destroyComponentQueue_.push_back(c);
    // Stays callable until the end of the frame, as the engine allows.
}

void Scene::processDestroyQueue() {
    // OnDisable and OnDestroy may queue further destroys, so both queues are worked off until they
    // are empty.
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        std::vector<Component*> comps;
        comps.swap(destroyComponentQueue_);
        for (auto* c : comps) {
            // Skip components whose object went already (a handle check keeps this safe).
            if (!handleAlive(c->slot_, c->gen_)) continue;
            destroyComponentNow(*c);
        }
        std::vector<GameObject*> gos;
        gos.swap(destroyQueue_);
        // A parent and its child can be in the same batch. Destroying the parent frees the child
        // too, and the child's Ref then yields null instead of a dangling pointer.
        std::vector<Ref<GameObject>> refs(gos.begin(), gos.end());
        for (auto& r : refs)
            if (GameObject* g = r.get()) destroyNow(*g);
    }
    if (componentsDirty_) {
        for (auto* v : {&allComponents_, &fixedList_, &updateList_, &lateList_})
            std::erase(*v, nullptr);
        // Removing the nulls shifts positions, and the live indexes store positions, so they must
        // be rebuilt.
        livenessChanged();
        componentsDirty_ = false;
    }
}

void Scene::destroyComponentNow(Component& c) {
    c.destroyQueued_ = true;
    livenessChanged();
    stopRoutinesOf(c);
    if (c.onEnableCalled_) {
        c.onEnableCalled_ = false;
        c.OnDisable();
    }
    // OnDestroy is kept for components that had their Awake.
    if (c.awoken_) c.OnDestroy();
    releaseHandle(c);
    unregisterComponent(c);
    auto& v = c.go_->components_;
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &c; });
    if (it != v.end()) v.erase(it);
}

void Scene::destroyNow(GameObject& go) {
    // Children first.
    while (!go.transform_.children_.empty()) {
        Transform* ch = go.transform_.children_.back();
        destroyNow(*ch->go_);
    }
    go.destroyQueued_ = true;
    livenessChanged();
    // All components are marked before the first hook runs, so none of them looks active to a
    // sibling's OnDisable or OnDestroy.
    for (auto& c : go.components_) {
        c->destroyQueued_ = true;
        stopRoutinesOf(*c);
    }
    for (auto& c : go.components_) {
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        if (c->awoken_) c->OnDestroy();
    }
    // Told while the components still exist, so a system can look at them one last time.
    for (auto* s : systems_) s->objectDestroyed(go);
    for (auto& c : go.components_) {
        releaseHandle(*c);
        unregisterComponent(*c);
    }
    go.components_.clear();
    if (go.transform_.parent_)
        std::erase(go.transform_.parent_->children_, &go.transform_);
    else
        std::erase(roots_, &go);
    releaseHandle(go);
    for (auto& o : objects_)
        if (o.get() == &go) {
            // Frees the object; go must not be used after this.
            o.reset();
            break;
        }
    std::erase(objects_, nullptr);
}

// Copies an object and its subtree without running Awake or OnEnable. Links are set directly
// instead of through SetParent, which would trigger activation. The map leads from each original
// to its copy, and made collects the new components, parents first.
GameObject* Scene::cloneRecursive(const GameObject& src, CloneMap& map,
                                  std::vector<Component*>& made) {
    auto go = std::unique_ptr<GameObject>(new GameObject(src.name_));
    GameObject* raw = go.get();
    registerHandle(*raw);
    objects_.push_back(std::move(go));
    raw->tag_ = src.tag_;
    raw->layer_ = src.layer_;
    raw->activeSelf_ = src.activeSelf_;
    raw->activeInHierarchy_ = false;  // settled once the copy is placed
    raw->transform_.localPos_ = src.transform_.localPos_;
    raw->transform_.localRot_ = src.transform_.localRot_;
    raw->transform_.localScale_ = src.transform_.localScale_;
    map.map[&src] = raw;
    for (auto& c : src.components_) {
        if (c->destroyQueued_) continue;
        auto copy = c->clone();
        copy->go_ = raw;
        Component* cr = copy.get();
        raw->components_.push_back(std::move(copy));
        registerHandle(*cr);
        // Not componentAdded, which could queue Awake before the copy has been placed.
        registerComponent(*cr);
        map.map[c.get()] = cr;
        made.push_back(cr);
    }
    for (auto* ch : src.transform_.children_) {
        GameObject* cc = cloneRecursive(*ch->go_, map, made);
        cc->transform_.parent_ = &raw->transform_;
        raw->transform_.children_.push_back(&cc->transform_);
    }
    return raw;
}

// The position and rotation are in world space even with a parent, while the local scale is copied
// unchanged.
GameObject* Scene::Instantiate(const GameObject& original, const Vec3& position,
                               const Quat& rotation, Transform* parent) {
    CloneMap map;
    std::vector<Component*> made;
    GameObject* root = cloneRecursive(original, map, made);
    root->name_ = original.name_ + "(Clone)";
    roots_.push_back(root);
    // Runs only after the whole tree is copied, so that the map also holds objects and components
    // that come later in the tree.
    for (auto* c : made) c->OnCloned(map);
    {
        BuildScope scope(*this);
        if (parent) {
            // Attach without running activation yet: placement first.
            std::erase(roots_, root);
            root->transform_.parent_ = parent;
            parent->children_.push_back(&root->transform_);
        }
        root->transform_.setPosition(position);
        root->transform_.setRotation(rotation);
        std::vector<Component*> on, off;
        // Every active flag in the copy was set to false, so the objects that should be active
        // show up as changed and their components land in on.
        updateActiveInHierarchy(*root, parent ? parent->go_->activeInHierarchy_ : true, on, off);
        // Clones start inactive internally; anything that came out active wakes now.
        for (auto* c : on) pendingAwake_.push_back(c);
    }
    return root;
}

GameObject* Scene::Instantiate(const GameObject& original, Transform* parent) {
    // Uses the original's world pose, so the copy appears in the same spot whatever the new
    // parent's pose.
    return Instantiate(original, original.transform_.position(), original.transform_.rotation(),
                       parent);
}

// Searches active objects in order of creation and returns the first exact match, so the oldest
// wins among equal names. Unlike Transform::Find, it does not split the name at slashes.
GameObject* Scene::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (o && o->activeInHierarchy_ && !o->destroyQueued_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (o && o->activeInHierarchy_ && !o->destroyQueued_ && o->tag_ == tag) return o.get();
    return nullptr;
}

// The pointers are plain and do not keep the objects alive, so they should not be held beyond an
// object's destruction.
std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && o->activeInHierarchy_ && !o->destroyQueued_ && o->tag_ == tag)
            out.push_back(o.get());
    return out;
}

}  // namespace tv
