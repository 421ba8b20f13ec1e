/*
 * Turns contacts and trigger volumes into outcomes for the run. Each handler first needs a path
 * recorder and a run controller and stops if noControl is set, so a finished vehicle raises
 * nothing more. Losses go through loseRun and then lossSteps, while the finish sets check and
 * noControl. stopEmit is a request that the driver control picks up in its physics step, where it
 * also refreshes currentSpeed.
 */
#include "vehicles/CarEvents.h"

#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "vehicles/TrackerShadow.h"

namespace tv {

void CarEvents::Awake() {
    trackerShadow = GetComponent<TrackerShadow>();
    vehsMonitor = GetComponentInParent<RunEvents>();
    m_rigidbody = GetComponent<Rigidbody>();
    if (!trackerShadow || !vehsMonitor)
        Log::warning("CarEvents on " + name() + ": no path recorder or run controller");
}

void CarEvents::countEvent(const char* key, int number) {
    if (auto* vm = vehsMonitor.get()) vm->countEvent(key, number);
}

void CarEvents::explodeAt(const Vec3& p) {
    if (auto* e = explosion.get()) {
        e->transform().setPosition(p);
        e->Play();
    }
}

// Dereferences vehsMonitor unchecked, so callers must have tested it first. The number goes with
// the key: 0 crash, 1 gas, 2 fuel, 3 pipe, 4 pool, and 5 for close calls.
void CarEvents::lossSteps(const Vec3& p, const char* key, int number) {
    RunEvents& vm = *vehsMonitor;
    stopEmit = true;
    timerO = vm.timeLeft();
    explodeAt(p);
    vm.encourage(2);
    if (auto* rb = m_rigidbody.get()) rb->setIsKinematic(true);
    countEvent(key, number);
}

// Volume grows with speed: at 40 km/h a divisor of 80 gives 0.5 and 150 gives about 0.27. Exactly
// 10 km/h is still silent.
void CarEvents::playBump(float divisor) {
    auto* vm = vehsMonitor.get();
    if (!vm || currentSpeed <= kBumpSpeed) return;
    vm->playBump(currentSpeed / divisor);
}

Vec3 CarEvents::hazardPoint(Collider& trigger) const {
    const Vec3 closest = trigger.ClosestPoint(transform().position());
    return glm::mix(closest, trigger.bounds().center(), kHazardPointShare);
}

bool CarEvents::awaitingTrip() const {
    const RunEvents* vm = vehsMonitor.get();
    return vm && vm->awaitingTrip(gameObject());
}

void CarEvents::OnCollisionEnter(const Collision& c) {
    auto* ts = trackerShadow.get();
    auto* vm = vehsMonitor.get();
    if (!ts || !vm || ts->noControl) return;
    // Between its spawn and the trip's start the earlier vehicles still stand where their
    // trips ended (or froze); touching one there is where it was put, not a crash.
    if (awaitingTrip()) return;
    // A collision may carry no contact points; the vehicle's own position then stands in for the
    // explosion.
    const Vec3 p = c.contacts.empty() ? transform().position() : c.contacts.front().point;
    if (!check && c.gameObject) {
        const GameObject& other = *c.gameObject;
        if (other.CompareTag("vehicle")) {
            vm->loseRun(RunEvents::LossCause::Crash, kCrashPoints);
            lossSteps(p, Constants::crashDeaths, 0);
            return;
        }
        if (other.CompareTag("gas trap") || other.CompareTag("fuel trap")) {
            const bool gas = other.CompareTag("gas trap");
            vm->loseRun(gas ? RunEvents::LossCause::GasTank : RunEvents::LossCause::FuelPump);
            lossSteps(p, gas ? Constants::gasDeaths : Constants::fuelDeaths, gas ? 1 : 2);
            return;
        }
    }
    playBump(loud ? 80.0f : 150.0f);
}

// noControl ends the Move calls, but the driver control handles stopEmit outside that check, so
// the skid trails still end.
void CarEvents::arriveAtFinish() {
    auto* ts = trackerShadow.get();
    auto* vm = vehsMonitor.get();
    if (!ts || !vm) return;
    check = true;
    ts->record = false;
    ts->noControl = true;
    stopEmit = true;
    vm->stopTripClock();
    if (auto* loc = ts->activeLocator.get()) scene().Destroy(loc);
    if (auto* loc = ts->passivLocator.get()) loc->SetActive(true);
}

void CarEvents::OnTriggerEnter(Collider& other) {
    auto* ts = trackerShadow.get();
    auto* vm = vehsMonitor.get();
    if (!ts || !vm || ts->noControl) return;
    // A lost run cannot finish: the tag then falls through to the hazard tests, matches neither
    // and is ignored.
    if (!vm->runLost() && other.CompareTag("Finish")) {
        arriveAtFinish();
        return;
    }
    if (check) return;
    const bool pipeTrap = other.CompareTag("death trap");
    if (!pipeTrap && !other.CompareTag("pool trap")) return;
    vm->loseRun(pipeTrap ? RunEvents::LossCause::Hole : RunEvents::LossCause::Water);
    lossSteps(hazardPoint(other), pipeTrap ? Constants::pipeDeaths : Constants::poolDeaths,
              pipeTrap ? 3 : 4);
}

// Scored on leaving the zone, and only above 15 km/h at that moment, whatever the speed was on
// entry.
void CarEvents::OnTriggerExit(Collider& other) {
    auto* ts = trackerShadow.get();
    auto* vm = vehsMonitor.get();
    if (!ts || !vm || ts->noControl || check || !other.CompareTag("close event") ||
        currentSpeed <= kCloseCallSpeed)
        return;
    vm->closeCall(kCloseCallPoints);
    countEvent(Constants::closeCallEvents, 5);
}

void CarEvents::OnCloned(const CloneMap& m) {
    m.fix(trackerShadow);
    m.fix(vehsMonitor);
    m.fix(explosion);
    m.fix(m_rigidbody);
}

}  // namespace tv
