#pragma once
// Filling a real game's run for a figure: trips that end at once in their finish.
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/physics.h"
#include "platform/scene.h"

// Under `valgrind --tool=callgrind --instr-atstart=no` only the timed frames of a benchmark's
// last run are counted (divide by its iterations); elsewhere these do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TVBENCH_COUNT_FROM_HERE()        \
    do {                                 \
        CALLGRIND_ZERO_STATS;            \
        CALLGRIND_START_INSTRUMENTATION; \
    } while (0)
#define TVBENCH_COUNT_NO_MORE() CALLGRIND_STOP_INSTRUMENTATION
#else
#define TVBENCH_COUNT_FROM_HERE()
#define TVBENCH_COUNT_NO_MORE()
#endif

namespace tvbench {

// Steps 0.02 s frames until cond holds, at most `limit` of them; whether it holds.
template <class F>
bool stepUntil(tv::Scene& scene, F cond, int limit) {
    for (int i = 0; i < limit && !cond(); ++i) scene.step(0.02f);
    return cond();
}

// Drops the active vehicle into the finish and steps until the next trip has started;
// false when the trip did not end that way (no vehicle, a loss, too long).
inline bool finishTripAtOnce(tv::Scene& scene, tv::GameLevel& L) {
    tv::VehsMonitor& run = *L.run;
    tv::GameObject* veh = run.currentActveh.get();
    auto* rb = veh ? veh->GetComponent<tv::Rigidbody>() : nullptr;
    if (!rb) return false;
    const int before = run.lateVehConter;
    rb->setPosition(L.city.finishLight->transform().position() + tv::Vec3(0, 6, 0));
    rb->setVelocity(tv::Vec3(0));
    return stepUntil(
               scene, [&] { return run.lateVehConter == before + 1 && run.startCountDown; }, 200) &&
           !run.lose;
}

}  // namespace tvbench
