/*
 * Moves the driven vehicle to a chosen spot or sets its trip clock, and leaves the consequences to
 * the game's next steps. Each command begins with activeTrip, which fills a Trip or gives the
 * reason for refusing. The teleports then choose a position, raise it by rideHeight above the
 * ground found there, and pass pose and velocity to place, which does the writing. Checks come
 * before that write, so a refused command leaves the vehicle and clock as they were. Y is up, and
 * speeds in km/h are divided by 3.6 to get m/s.
 */
#include "app/dev_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "content/city.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace tv::dev {
namespace {

// Borrowed pointers for the length of one command. They can be relied on only after activeTrip
// returns true; on failure some may be filled and others null.
struct Trip {
    VehsMonitor* run = nullptr;
    GameObject* car = nullptr;
    Rigidbody* body = nullptr;
};

// The vehicle the player drives now, while its trip can still be won or lost.
bool activeTrip(Scene& scene, Trip& t, std::string& why) {
    t.run = scene.FindObjectOfType<VehsMonitor>();
    if (!t.run) {
        why = "no run is under way";
        return false;
    }
    t.car = t.run->currentActveh.get();
    if (!t.car || !t.car->activeInHierarchy()) {
        why = "the trip's vehicle is not out yet";
        return false;
    }
    // Either component may be absent, and then it has no say. Otherwise one set flag among these
    // is enough to call the trip over.
    const auto* ts = t.car->GetComponent<TrackerShadow>();
    const auto* ev = t.car->GetComponent<CarEvents>();
    if (t.run->lose || (ts && (ts->noControl || ts->lost)) || (ev && ev->check)) {
        why = "the trip is over (finished or lost)";
        return false;
    }
    t.body = t.car->GetComponent<Rigidbody>();
    // A kinematic body does not move by its velocity, so the speeds given by place would have no
    // effect.
    if (!t.body || t.body->isKinematic()) {
        why = "the vehicle has no moving body";
        return false;
    }
    return true;
}

// The solid box colliders of a vehicle (and its trailer), in the root's own axes.
Bounds localBox(GameObject& veh) {
    Transform& root = veh.transform();
    Bounds b;
    bool any = false;
    for (BoxCollider* bc : veh.GetComponentsInChildren<BoxCollider>()) {
        if (bc->isTrigger()) continue;
        const Transform& t = bc->transform();
        const Vec3 c = bc->center(), h = bc->size() * 0.5f;
        for (int i = 0; i < 8; ++i) {
            // The bits of i pick the signs, so 0 to 7 visit all eight corners: i = 5 gives +x, -y,
            // +z. Going through world space and back into the root's axes also covers colliders
            // that are turned or offset.
            const Vec3 corner = c + h * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            const Vec3 l = root.InverseTransformPoint(t.TransformPoint(corner));
            // The first corner replaces both limits, so the starting value of Bounds cannot
            // stretch the box.
            if (!any) b.min = b.max = l;
            b.Encapsulate(l);
            any = true;
        }
    }
    if (!any) b = Bounds{Vec3(-1, 0, -2), Vec3(1, 1.5f, 2)};  // a car-sized guess
    return b;
}

// Horizontal unit direction. A vector with almost no horizontal part gives +z, so callers get a
// usable heading and no division by zero.
Vec3 flat(Vec3 v) {
    v.y = 0;
    const float l = glm::length(v);
    return l > 1e-4f ? v / l : Vec3(0, 0, 1);
}

// The ray starts 3 m above p and is 12 m long, so it finds ground from 3 m above to 9 m below p.
// Triggers and the `ignore` body do not count as ground. With no physics world or no hit,
// `fallback` is returned.
float groundBelow(const Scene& scene, const Rigidbody* ignore, const Vec3& p, float fallback) {
    PhysicsWorld* pw = PhysicsWorld::of(scene);
    RaycastHit hit;
    if (pw && pw->Raycast(p + Vec3(0, 3, 0), Vec3(0, -1, 0), hit, 12, kDefaultRaycastLayers,
                          QueryTriggerInteraction::Ignore, ignore))
        return hit.point.y;
    return fallback;
}

// How high the vehicle's origin rides above the ground under it now: placed elsewhere at the
// same height it lands on its wheels without a drop or a jolt.
float rideHeight(const Scene& scene, const Trip& t) {
    const Vec3 p = t.car->transform().position();
    // NaN marks "no ground", since any ordinary number could be a real height.
    const float g = groundBelow(scene, t.body, p, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(g)) return kSpawnHeight;
    // Limits what an odd moment can pass on: a vehicle caught 5 m up in a jump is placed 1.5 m
    // above the new ground, and one sunk below the surface at 0.
    return std::clamp(p.y - g, 0.0f, 1.5f);
}

// A teleport of the body: pose and velocity set between steps; bodies below it (a trailer)
// are carried by the move and get the same velocity.
void place(const Trip& t, const Vec3& pos, const Vec3& heading, const Vec3& velocity) {
    // The heading is flattened, so a vehicle that was tilted or rolled is set level.
    t.body->setRotation(lookRotation(flat(heading)));
    t.body->setPosition(pos);
    for (Rigidbody* b : t.car->GetComponentsInChildren<Rigidbody>()) {
        if (b->isKinematic()) continue;
        b->setVelocity(velocity);
        // Old spin must not carry over into the new place, and a body that had gone to sleep has
        // to be woken to be simulated.
        b->setAngularVelocity(Vec3(0));
        b->WakeUp();
    }
}

// Nothing solid of the city or another vehicle in the way of the vehicle's body there.
bool clearAt(Scene& scene, const Trip& t, const Bounds& box, const Vec3& pos, const Quat& rot) {
    PhysicsWorld* pw = PhysicsWorld::of(scene);
    if (!pw) return true;
    // Brings the physics world up to date with transforms changed since the last step, so the
    // query below sees current positions.
    pw->SyncTransforms();
    // The box is in the vehicle's axes, so its centre has to be turned by the target rotation
    // before it is added to the position.
    const Vec3 centre = pos + rot * box.center();
    for (Collider* c : pw->OverlapBox(centre, box.extents(), rot)) {
        const Rigidbody* rb = c->attachedRigidbody();
        // The vehicle's own colliders, including bodies parented under it, are not obstacles. A
        // collider without a body has no such excuse and blocks.
        if (rb && rb->gameObject().transform().IsChildOf(t.car->transform())) continue;
        return false;
    }
    return true;
}

}  // namespace

bool teleportToFinish(Scene& scene, std::string& why) {
    Trip t;
    if (!activeTrip(scene, t, why)) return false;
    // Each link may be missing, and a null is passed down to the single test below, which also
    // refuses an inactive or differently tagged marker.
    const spawner* sp = t.run->Spawner.get();
    GameObject* marker = sp ? sp->finishLight.get() : nullptr;
    const Collider* trigger = marker ? marker->GetComponent<Collider>() : nullptr;
    if (!marker || !marker->activeInHierarchy() || !trigger || !marker->CompareTag("Finish")) {
        why = "the trip has no finish trigger";
        return false;
    }
    const Bounds b = trigger->bounds();
    Vec3 at = b.center();
    const float ride = rideHeight(scene, t);
    // Searching from the trigger's top keeps the ray near it: with the top at 4 and the bottom at
    // 0 it runs from 7 down to -5. If nothing is hit, the trigger's bottom stands in for the
    // ground.
    at.y = groundBelow(scene, t.body, Vec3(at.x, b.max.y, at.z), b.min.y) + ride;
    place(t, at, t.car->transform().forward(), Vec3(0));
    Log::info("dev: teleported " + t.car->name() + " onto the finish");
    return true;
}

bool teleportToHazard(Scene& scene, std::string_view tag, std::string& why) {
    Trip t;
    if (!activeTrip(scene, t, why)) return false;
    const Vec3 from = t.car->transform().position();
    struct Candidate {
        Collider* collider;
        float distance;
    };
    std::vector<Candidate> found;
    for (GameObject* h : scene.FindGameObjectsWithTag(tag))
        if (Collider* c = h->GetComponent<Collider>(); c && c->enabled())
            found.push_back({c, glm::length(c->bounds().center() - from)});
    if (found.empty()) {
        why = "no hazard tagged '" + std::string(tag) + "' in the scene";
        return false;
    }
    // Nearest first; a farther hazard is tried only when no side of the nearer ones has room.
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    const Bounds box = localBox(*t.car);
    const float ride = rideHeight(scene, t);
    for (const Candidate& cand : found) {
        Collider& c = *cand.collider;
        const Bounds b = c.bounds();
        const Vec3 centre = b.center();
        // Inside a trigger (the overlap is the event) or on top of a flat piece of ground.
        if (c.isTrigger() || b.size().y < 0.5f) {
            Vec3 at = centre;
            at.y = groundBelow(scene, t.body, Vec3(at.x, b.max.y, at.z), b.min.y) + ride;
            place(t, at, t.car->transform().forward(), Vec3(0));
            Log::info("dev: teleported " + t.car->name() + " into " + c.gameObject().name());
            return true;
        }
        // A solid one is driven into: in front of one of its sides, facing it, moving. The
        // side nearest the vehicle first, any side with room for the vehicle.
        const Transform& ht = c.transform();
        // The hazard's own axes are used, so a turned one is still met squarely. Sorting by the
        // dot product puts the side facing the vehicle first: for a vehicle straight to its right
        // the scores are right 1, forward and back 0, left -1.
        Vec3 sides[4] = {ht.right(), -ht.right(), ht.forward(), -ht.forward()};
        const Vec3 towardsCar = flat(from - centre);
        std::sort(std::begin(sides), std::end(sides), [&](const Vec3& a, const Vec3& b2) {
            return glm::dot(flat(a), towardsCar) > glm::dot(flat(b2), towardsCar);
        });
        for (const Vec3& side : sides) {
            const Vec3 d = flat(side);
            // The hazard's surface on this side, at its centre's height.
            const Vec3 surface = c.ClosestPoint(centre + d * 50.0f);
            // The origin is set back by the vehicle's front extent plus the gap: with the front at
            // 2.1 m, it stands 2.4 m from the surface and the nose 0.3 m.
            Vec3 at = Vec3(surface.x, 0, surface.z) + d * (kApproachGap + box.max.z);
            at.y = groundBelow(scene, t.body, Vec3(at.x, b.max.y, at.z), b.min.y) + ride;
            if (!clearAt(scene, t, box, at, lookRotation(-d))) continue;
            // 15 km/h is about 4.2 m/s, which closes the 0.3 m gap in roughly 0.07 s.
            place(t, at, -d, -d * (kHazardApproachSpeed / 3.6f));
            Log::info("dev: teleported " + t.car->name() + " in front of " + c.gameObject().name());
            return true;
        }
    }
    why = "no hazard tagged '" + std::string(tag) + "' has room in front of it for the vehicle";
    return false;
}

bool teleportBehindVehicle(Scene& scene, float kmh, std::string& why) {
    Trip t;
    if (!activeTrip(scene, t, why)) return false;
    const Vec3 from = t.car->transform().position();
    TrackerShadow* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const Ref<TrackerShadow>& r : t.run->allVehs) {
        TrackerShadow* ts = r.get();
        // Skips empty references, the driven vehicle itself, which may be in the list, and
        // vehicles that are not active.
        if (!ts || &ts->gameObject() == t.car || !ts->gameObject().activeInHierarchy()) continue;
        const float d = glm::length(ts->transform().position() - from);
        if (d < best) {
            best = d;
            nearest = ts;
        }
    }
    if (!nearest) {
        why = "no earlier vehicle in this run";
        return false;
    }
    GameObject& other = nearest->gameObject();
    const Transform& ot = other.transform();
    const Vec3 heading = flat(ot.forward());
    // The replay's own velocity, from the samples it is between.
    Vec3 otherVelocity(0);
    const auto& path = nearest->storedPos;
    // A negative timer would become a huge index when cast, so it is raised to 0 first.
    const auto i = static_cast<std::size_t>(std::max(0, nearest->timer));
    // Two samples are needed, so at the end of the path the velocity stays zero, as it does when
    // no replay is moving the vehicle. Samples 0.2 m apart with a 0.02 s step give 10 m/s.
    if (nearest->playRecord && !VehsMonitor::coolDown(scene) && i + 1 < path.size())
        otherVelocity = (path[i + 1] - path[i]) / scene.time().fixedDeltaTime;

    const Bounds mine = localBox(*t.car), theirs = localBox(other);
    const Vec3 rear = ot.TransformPoint(Vec3(0, 0, theirs.min.z));
    Vec3 at = Vec3(rear.x, 0, rear.z) - heading * (kApproachGap + mine.max.z);
    at.y = groundBelow(scene, t.body, Vec3(at.x, ot.position().y, at.z), ot.position().y) +
           rideHeight(scene, t);
    // Adding the other vehicle's velocity makes kmh the closing speed: behind one doing 36 km/h, a
    // kmh of 18 sets 54 km/h.
    place(t, at, heading, otherVelocity + heading * (kmh / 3.6f));
    Log::info("dev: teleported " + t.car->name() + " behind " + other.name());
    return true;
}

bool setTripTime(Scene& scene, float seconds, std::string& why) {
    Trip t;
    if (!activeTrip(scene, t, why)) return false;
    // A trip can be active before its clock starts; the timer is left alone until then.
    if (!t.run->startCountDown) {
        why = "the trip's clock is not running";
        return false;
    }
    t.run->timer = seconds;
    return true;
}

}  // namespace tv::dev
