#include "vehicles/TrackerShadow.h"

#include <algorithm>

#include "gameplay/VehsMonitor.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace tv {

void TrackerShadow::Awake() {
    storedRot.clear();
    storedPos.clear();
    storedspeed.clear();
    storedRotTrailer.clear();
    storedPosTrailer.clear();
    for (auto& a : wheelsAnim)
        if (auto* an = a.get()) an->setEnabled(false);
    playRecord = lost = record = mute = noControl = false;
    timer = 0;
    counter = 0;
    Transform& t = transform();
    if (t.childCount() > 2) {
        Transform* locators = t.GetChild(2);
        if (locators->childCount() > 0) activeLocator = &locators->GetChild(0)->gameObject();
        if (locators->childCount() > 1) passivLocator = &locators->GetChild(1)->gameObject();
    }
}

void TrackerShadow::Resetimer() {
    lost = false;
    timer = 0;
    counter = 0;
    playRecord = true;
}

float TrackerShadow::wheelSpeedFor(std::int32_t kmh) {
    if (kmh <= 1) return 0;
    if (kmh <= 30) return 1;
    return 2;
}

void TrackerShadow::stopWheels() {
    for (auto& a : wheelsAnim)
        if (auto* an = a.get(); an && an->enabled()) an->setEnabled(false);
}

namespace {

// Every replay of a run shares one parent; its inverse pose is worked out once per change
// instead of once per vehicle and step.
struct ParentPose {
    const Transform* parent = nullptr;
    std::uint32_t slot = 0, gen = 0;  // the parent object's handle, against address reuse
    std::uint64_t version = 0;
    Mat4 worldToLocal{1};
    Quat inverseRotation{1, 0, 0, 0};
};

const ParentPose& parentPose(const Transform& parent) {
    static ParentPose cache;
    const std::uint64_t v = parent.poseVersion();
    const GameObject& go = parent.gameObject();
    if (cache.parent != &parent || cache.version != v || cache.slot != go.handleSlot() ||
        cache.gen != go.handleGen()) {
        cache.parent = &parent;
        cache.slot = go.handleSlot();
        cache.gen = go.handleGen();
        cache.version = v;
        cache.worldToLocal = parent.worldToLocalMatrix();
        cache.inverseRotation = glm::inverse(parent.rotation());
    }
    return cache;
}

}  // namespace

void TrackerShadow::placeAt(std::size_t i) {
    Transform& t = transform();
    const Transform* parent = t.parent();
    if (!parent) {
        t.setPosition(storedPos[i]);
        t.setRotation(storedRot[i]);
        return;
    }
    const ParentPose& pp = parentPose(*parent);
    t.setLocalPosition(Vec3(pp.worldToLocal * Vec4(storedPos[i], 1)));
    t.setLocalRotation(pp.inverseRotation * storedRot[i]);
}

void TrackerShadow::placeTrailerAt(std::size_t i) {
    auto* body = trailerBody.get();
    if (!body || i >= storedPosTrailer.size() || i >= storedRotTrailer.size()) return;
    body->setCollisionDetectionMode(CollisionDetectionMode::Discrete);
    body->setIsKinematic(true);
    body->setRotation(storedRotTrailer[i]);
    body->setPosition(storedPosTrailer[i]);
}

void TrackerShadow::FixedUpdate() {
    if (lost) {
        stopWheels();
        return;
    }

    bool advance = false;
    if (record) {
        // Appends in practice: the index always equals the sample count while recording.
        const auto at = static_cast<std::size_t>(
            std::clamp<std::int32_t>(timer, 0, static_cast<std::int32_t>(storedPos.size())));
        Vec3 p = transform().position();
        p.y += kLift;
        storedPos.insert(storedPos.begin() + static_cast<std::ptrdiff_t>(at), p);
        storedRot.insert(storedRot.begin() + static_cast<std::ptrdiff_t>(at),
                         transform().rotation());
        storedspeed.insert(storedspeed.begin() + static_cast<std::ptrdiff_t>(at), speed);
        if (trailer) {
            if (auto* body = trailerBody.get()) {
                const auto tat = std::min(at, storedPosTrailer.size());
                Vec3 tp = body->position();
                tp.y += kLift;
                storedRotTrailer.insert(storedRotTrailer.begin() + static_cast<std::ptrdiff_t>(tat),
                                        body->rotation());
                storedPosTrailer.insert(storedPosTrailer.begin() + static_cast<std::ptrdiff_t>(tat),
                                        tp);
            }
        }
        advance = true;
    } else if (!playRecord) {
        return;
    } else if (storedPos.empty()) {
        // Nothing was recorded: stay put.
        if (!VehsMonitor::coolDown) playRecord = false;
    } else if (VehsMonitor::coolDown) {
        const auto i = static_cast<std::size_t>(
            std::clamp<std::int32_t>(timer, 0, static_cast<std::int32_t>(storedPos.size()) - 1));
        placeAt(i);
        if (trailer) placeTrailerAt(i);
    } else if (timer >= static_cast<std::int32_t>(storedPos.size()) || timer < 0) {
        playRecord = false;
        placeAt(storedPos.size() - 1);
        stopWheels();
    } else {
        const auto i = static_cast<std::size_t>(timer);
        placeAt(i);
        if (trailer) placeTrailerAt(i);
        const float s = wheelSpeedFor(storedspeed[i]);
        for (auto& a : wheelsAnim) {
            if (auto* an = a.get()) {
                if (!an->enabled()) an->setEnabled(true);
                an->speed = s;
            }
        }
        advance = true;
    }

    if (advance) {
        counter += scene().time().fixedDeltaTime;
        if (static_cast<double>(counter) > 0.005) {
            timer += 1;
            counter = 0;
        }
    }
    if (playRecord && !mute) mute = true;
}

void TrackerShadow::OnCloned(const CloneMap& m) {
    m.fix(wheelsAnim);
    m.fix(activeLocator);
    m.fix(passivLocator);
    m.fix(trailerBody);
}

}  // namespace tv
