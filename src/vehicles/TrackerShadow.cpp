/*
 * Records a vehicle's pose and speed, and its trailer's pose if it has one, then replays them by
 * writing the poses directly. FixedUpdate does both: with record set it stores a sample, with
 * playRecord set it places the vehicle at sample timer, and recording wins if both are set. The
 * vehicle's lists share one index, so entry i is the same step in each. Trailer samples are packed
 * small and are rebuilt from the vehicle's position at the same index.
 */
#include "vehicles/TrackerShadow.h"

#include <algorithm>
#include <cmath>

#include "gameplay/run_state.h"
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
    wheelsOn_ = false;
    playRecord = lost = record = mute = noControl = false;
    timer = 0;
    counter = 0;
    Transform& t = transform();
    // The locators are expected under the third child, the active one first and the passive one
    // second; where they are absent the references stay as they were.
    if (t.childCount() > 2) {
        Transform* locators = t.GetChild(2);
        if (locators->childCount() > 0) activeLocator = &locators->GetChild(0)->gameObject();
        if (locators->childCount() > 1) passivLocator = &locators->GetChild(1)->gameObject();
    }
}

// Clearing lost is part of the restart, since FixedUpdate returns early while it is set. The
// recorded samples are kept.
void TrackerShadow::Resetimer() {
    lost = false;
    timer = 0;
    counter = 0;
    playRecord = true;
}

// Three bands instead of a proportional speed, so the animators need a change only when a band is
// crossed: 1 km/h gives 0, 30 gives 1 and 31 gives 2.
float TrackerShadow::wheelSpeedFor(std::int32_t kmh) {
    if (kmh <= 1) return 0;
    if (kmh <= 30) return 1;
    return 2;
}

namespace {

// With the largest component of a unit quaternion dropped, none of the others can exceed this
// size, so dividing by it uses the full range of the stored number.
constexpr float kHalfSqrt2 = 0.70710678f;
constexpr std::uint64_t kComponentMax = (1u << 15) - 1;

}  // namespace

// Bits 0 and 1 hold the index of the dropped component; the other three follow in w, x, y, z order
// at 15 bits each, 47 bits in all. For the identity w is dropped and each zero is stored as 16384.
// The input must be a unit quaternion.
PackedRotation TrackerShadow::packRotation(const Quat& q) {
    const float c[4] = {q.w, q.x, q.y, q.z};
    int big = 0;
    for (int k = 1; k < 4; ++k)
        if (std::abs(c[k]) > std::abs(c[big])) big = k;
    // q and -q are the same rotation: keep the largest component positive and drop it.
    const float sign = c[big] < 0 ? -1.0f : 1.0f;
    std::uint64_t word = static_cast<std::uint64_t>(big);
    int shift = 2;
    for (int k = 0; k < 4; ++k) {
        if (k == big) continue;
        // The clamp stops a rounding excess from spilling into the bits of the next component.
        const float v = std::clamp(c[k] * sign / kHalfSqrt2, -1.0f, 1.0f);
        const auto n = static_cast<std::uint64_t>(std::lround((v + 1) * 0.5f * kComponentMax));
        word |= n << shift;
        shift += 15;
    }
    PackedRotation p;
    for (int k = 0; k < 3; ++k) p.bits[k] = static_cast<std::uint16_t>(word >> (16 * k));
    return p;
}

Quat TrackerShadow::unpackRotation(const PackedRotation& p) {
    std::uint64_t word = 0;
    for (int k = 0; k < 3; ++k) word |= static_cast<std::uint64_t>(p.bits[k]) << (16 * k);
    const int big = static_cast<int>(word & 3);
    float c[4] = {0, 0, 0, 0};
    float sum = 0;
    int shift = 2;
    for (int k = 0; k < 4; ++k) {
        if (k == big) continue;
        const auto n = static_cast<float>((word >> shift) & kComponentMax);
        c[k] = (n / kComponentMax * 2 - 1) * kHalfSqrt2;
        sum += c[k] * c[k];
        shift += 15;
    }
    // The dropped component follows from the unit length and is positive because packing made it
    // so. Rounding can bring the sum slightly above 1, and the max then keeps the root from giving
    // NaN.
    c[big] = std::sqrt(std::max(0.0f, 1 - sum));
    return glm::normalize(Quat(c[0], c[1], c[2], c[3]));
}

// Clamping comes before the narrowing, which would otherwise wrap: 2.5 m is stored as 2500, while
// 50 m becomes 32767.
TrailerOffset TrackerShadow::packOffset(const Vec3& d) {
    TrailerOffset o;
    for (int k = 0; k < 3; ++k)
        o.mm[k] =
            static_cast<std::int16_t>(std::lround(std::clamp(d[k] * 1000.0f, -32767.0f, 32767.0f)));
    return o;
}

Vec3 TrackerShadow::unpackOffset(const TrailerOffset& o) {
    return Vec3(o.mm[0], o.mm[1], o.mm[2]) * 0.001f;
}

Vec3 TrackerShadow::trailerPosAt(std::size_t i) const {
    return storedPos[i] + unpackOffset(storedPosTrailer[i]);
}

Quat TrackerShadow::trailerRotAt(std::size_t i) const {
    return unpackRotation(storedRotTrailer[i]);
}

std::size_t TrackerShadow::recordingBytes() const {
    return storedPos.capacity() * sizeof(Vec3) + storedRot.capacity() * sizeof(Quat) +
           storedspeed.capacity() * sizeof(std::int32_t) +
           storedPosTrailer.capacity() * sizeof(TrailerOffset) +
           storedRotTrailer.capacity() * sizeof(PackedRotation);
}

void TrackerShadow::trim() {
    // A finished recording never grows again until the next one starts: give back the slack
    // the lists grew with.
    storedPos.shrink_to_fit();
    storedRot.shrink_to_fit();
    storedspeed.shrink_to_fit();
    storedPosTrailer.shrink_to_fit();
    storedRotTrailer.shrink_to_fit();
    // FixedUpdate calls trim only while this is set, so the lists are shrunk once per recording
    // and not at every step.
    recorded_ = false;
}

void TrackerShadow::stopWheels() {
    wheelsOn_ = false;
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

// There is one cache entry, so a call with another parent overwrites what the returned reference
// shows: use it before the next call. Nothing locks it, so calls must come from one thread.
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

// Samples are world poses, so under a parent they are converted to local ones first. The index is
// not checked here; callers keep it below the list sizes.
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
    // Trailer samples are added only while trailer is set, so those lists can be shorter than the
    // vehicle's.
    if (!body || i >= storedPosTrailer.size() || i >= storedRotTrailer.size() ||
        i >= storedPos.size())
        return;
    body->setCollisionDetectionMode(CollisionDetectionMode::Discrete);
    // Kinematic, so that forces and gravity do not pull the trailer off its recorded path.
    body->setIsKinematic(true);
    body->setRotation(trailerRotAt(i));
    body->setPosition(trailerPosAt(i));
}

void TrackerShadow::FixedUpdate() {
    if (!record && recorded_) trim();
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
            // The trailer lists grow with the others; without a body the step keeps the
            // neighbouring sample.
            const auto tat = static_cast<std::ptrdiff_t>(std::min(at, storedPosTrailer.size()));
            TrailerOffset off;
            // With no body and no earlier sample, the trailer is recorded at the vehicle's own
            // position and rotation.
            PackedRotation rot = packRotation(transform().rotation());
            if (auto* body = trailerBody.get()) {
                Vec3 tp = body->position();
                // Both positions carry the lift, so it cancels out in the offset and returns
                // through storedPos in trailerPosAt.
                tp.y += kLift;
                off = packOffset(tp - p);
                rot = packRotation(body->rotation());
            } else if (!storedPosTrailer.empty() && !storedRotTrailer.empty()) {
                const auto k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(tat - 1, 0));
                off = storedPosTrailer[std::min(k, storedPosTrailer.size() - 1)];
                rot = storedRotTrailer[std::min(k, storedRotTrailer.size() - 1)];
            }
            storedPosTrailer.insert(storedPosTrailer.begin() + tat, off);
            storedRotTrailer.insert(storedRotTrailer.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                   at, storedRotTrailer.size())),
                                    rot);
        }
        recorded_ = true;
        advance = true;
    } else if (!playRecord) {
        return;
    } else if (storedPos.empty()) {
        // Nothing was recorded: stay put.
        if (!RunState::of(scene()).coolDown) playRecord = false;
    } else if (RunState::of(scene()).coolDown) {
        // The index does not advance in this branch, so the vehicle is held at one sample until
        // coolDown ends. The clamp covers a timer past the end: with 100 samples, 100 becomes 99.
        const auto i = static_cast<std::size_t>(
            std::clamp<std::int32_t>(timer, 0, static_cast<std::int32_t>(storedPos.size()) - 1));
        placeAt(i);
        if (trailer) placeTrailerAt(i);
    } else if (timer >= static_cast<std::int32_t>(storedPos.size()) || timer < 0) {
        playRecord = false;
        // The list cannot be empty here, as an earlier branch took that case, so the subtraction
        // does not wrap.
        placeAt(storedPos.size() - 1);
        stopWheels();
    } else {
        const auto i = static_cast<std::size_t>(timer);
        placeAt(i);
        if (trailer) placeTrailerAt(i);
        const float s = wheelSpeedFor(storedspeed[i]);
        // Animators can join the list later, as RearWheelDrive::Start adds them. Only the count is
        // compared; clearing wheelsOn_ makes the block below enable the newcomers and set their
        // speed.
        if (groupedWheels_ != wheelsAnim.size()) {
            std::vector<Animator*> group;
            for (auto& a : wheelsAnim) group.push_back(a.get());
            Animator::playTogether(group);
            groupedWheels_ = wheelsAnim.size();
            wheelsOn_ = false;
        }
        // Only the recorder turns its wheels on and off: they need telling when the band
        // of the recorded speed changes.
        if (!wheelsOn_ || s != wheelsSpeed_) {
            for (auto& a : wheelsAnim) {
                if (auto* an = a.get()) {
                    if (!an->enabled()) an->setEnabled(true);
                    an->speed = s;
                }
            }
            wheelsOn_ = true;
            wheelsSpeed_ = s;
        }
        advance = true;
    }

    if (advance) {
        counter += scene().time().fixedDeltaTime;
        // A physics step of 0.02 s passes this limit at once, so the index moves one sample per
        // step; steps shorter than the limit add up over several.
        if (static_cast<double>(counter) > 0.005) {
            timer += 1;
            counter = 0;
        }
    }
    if (playRecord && !mute) mute = true;
}

void TrackerShadow::OnCloned(const CloneMap& m) {
    m.fix(wheelsAnim);
    groupedWheels_ = 0;  // copies of animators play alone until grouped again
    wheelsOn_ = false;
    m.fix(activeLocator);
    m.fix(passivLocator);
    m.fix(trailerBody);
}

}  // namespace tv
