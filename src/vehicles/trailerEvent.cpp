#include "vehicles/trailerEvent.h"

#include "platform/physics.h"
#include "vehicles/CarEvents.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

namespace {

// The towing vehicle is still driven: its recorder exists and its trip has not ended.
bool inPlay(CarEvents* ev) {
    return ev && ev->trackerShadow && ev->vehsMonitor && !ev->trackerShadow->noControl;
}

// A trailer loss stops the vehicle like one of its own, so skids end and the closing delay
// is measured from the crash.
void trailerLoss(CarEvents& ev, const Vec3& p, RunEvents::LossCause why) {
    RunEvents& vm = *ev.vehsMonitor;
    vm.loseRun(why);
    ev.stopEmit = true;
    ev.timerO = vm.timeLeft();
    ev.explodeAt(p);
    if (auto* rb = ev.m_rigidbody.get()) rb->setIsKinematic(true);
}

}  // namespace

void trailerEvent::Awake() {
    trailerRigidbody = GetComponent<Rigidbody>();
    carEvents = GetComponentInParent<CarEvents>();
}

void trailerEvent::Update() {
    auto* ev = carEvents.get();
    auto* own = trailerRigidbody.get();
    auto* towing = ev ? ev->m_rigidbody.get() : nullptr;
    if (towing && own && towing->isKinematic() && !own->isKinematic()) {
        own->setCollisionDetectionMode(CollisionDetectionMode::Discrete);
        own->setIsKinematic(true);
    }
}

void trailerEvent::OnCollisionEnter(const Collision& c) {
    auto* ev = carEvents.get();
    if (!inPlay(ev) || ev->awaitingTrip()) return;
    if (c.gameObject && c.gameObject->CompareTag("vehicle")) {
        const Vec3 p = c.contacts.empty() ? transform().position() : c.contacts.front().point;
        trailerLoss(*ev, p, RunEvents::LossCause::TrailerCrash);
        return;
    }
    ev->playBump(ev->loud ? 50.0f : 150.0f);
}

void trailerEvent::OnTriggerEnter(Collider& other) {
    auto* ev = carEvents.get();
    if (!inPlay(ev)) return;
    if (other.CompareTag("Finish")) {
        // The trailer's arrival counts as the vehicle's own.
        if (!ev->vehsMonitor->runLost()) ev->arriveAtFinish();
        return;
    }
    const bool pipeTrap = other.CompareTag("death trap");
    if (!pipeTrap && !other.CompareTag("pool trap")) return;
    const Vec3 closest = other.ClosestPoint(transform().position());
    const Vec3 p = glm::mix(closest, other.bounds().center(), CarEvents::kHazardPointShare);
    trailerLoss(*ev, p,
                pipeTrap ? RunEvents::LossCause::TrailerHole : RunEvents::LossCause::TrailerWater);
}

void trailerEvent::OnCloned(const CloneMap& m) {
    m.fix(carEvents);
    m.fix(trailerRigidbody);
}

}  // namespace tv
