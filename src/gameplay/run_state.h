#pragma once
// The little of a run that vehicles and effects see. RunState is the scene's pause, start
// hold and day or night; it belongs to the scene, so two scenes in one process (tests,
// benchmarks, the gallery) never see each other's run. RunEvents is what a vehicle tells the
// run it drives in and reads of it; the run controller implements it, so the vehicles
// include nothing of the run controller.
#include <optional>
#include <vector>

#include "platform/scene.h"

namespace tv {

class RunState : public SceneSystem {
  public:
    bool paused = false;    // the pause menu is up: the run stands still
    bool coolDown = false;  // start hold: every replaying vehicle waits at its first sample
    // Night or day, as the ambience (the shell's WorldMonitor) last set it; none without one.
    std::optional<bool> night() const { return night_; }
    // A change wakes every component that went idle waiting for one.
    void setNight(bool on) {
        if (night_ == on) return;
        night_ = on;
        std::vector<Ref<Component>> waiting;
        waiting.swap(nightWaiters_);
        for (auto& r : waiting)
            if (Component* c = r.get()) c->wakeHooks();
    }
    // `c` has gone idle (Component::setHooksIdle) until the night next changes.
    void wakeOnNightChange(Component& c) { nightWaiters_.emplace_back(&c); }

    // The scene's state, made on first use.
    static RunState& of(Scene& scene) {
        if (auto* s = scene.system<RunState>()) return *s;
        return *scene.emplaceSystem<RunState>();
    }

  private:
    std::optional<bool> night_;
    std::vector<Ref<Component>> nightWaiters_;
};

// A component interface, so a vehicle keeps a handle that knows when the run has gone.
class RunEvents : public Component {
  public:
    // Why the run was lost, for the lose screen's reason line. The first cause of a loss
    // wins: a crash in the frame the clock runs out is still a crash.
    enum class LossCause {
        None,
        Crash,
        GasTank,
        FuelPump,
        Hole,
        Water,
        TimeOut,
        TrailerCrash,
        TrailerHole,
        TrailerWater
    };

    // The on-screen pedals, raised by the throttle and reverse buttons (or a seat feeding
    // them) and read by the driver control.
    bool isAcc = false, isBrk = false;

    // The run is lost and in its closing delay.
    virtual bool runLost() const = 0;
    // Seconds left on the trip's clock (below 0 in the closing delay).
    virtual float timeLeft() const = 0;
    // The vehicle the run drives now, or null.
    virtual GameObject* drivenVehicle() const = 0;
    // `vehicle` is spawned and its trip not started yet.
    virtual bool awaitingTrip(const GameObject& vehicle) const = 0;

    // The run is lost: the cause's sound, and `penalty` points taken off on top of what
    // the trip had earned.
    virtual void loseRun(LossCause why, int penalty = 0) = 0;
    // The finish is reached: the trip's clock and its ticking stop.
    virtual void stopTripClock() = 0;
    // A close call: `points` added now (a loss takes them back), its cheer and its sound.
    virtual void closeCall(int points) = 0;
    // An ordinary impact's sound at `volume`.
    virtual void playBump(float volume) = 0;
    // The cheer label: 0 finished, 1 close call, 2 loss, 3 time's up.
    virtual void encourage(int finished) = 0;
    // Counts `key` up to its limit; the first count unlocks achievement `number`, every count
    // advances its series.
    virtual void countEvent(const char* key, int number) = 0;

  protected:
    RunEvents() = default;
    RunEvents(const RunEvents&) = default;
};

}  // namespace tv
