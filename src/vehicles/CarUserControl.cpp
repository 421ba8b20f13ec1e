/*
 * Runs one vehicle's physics step: seat input goes to the axes and pedal flags, then to
 * CarController, whose resulting speed and direction choose drag, dirt and skid handling. The
 * order matters, since the seat must feed the axes before they are read and the dirt level must be
 * settled before drag is picked. With noControl set the driving part is skipped, but lights,
 * muting and trail ending still run.
 */
#include "vehicles/CarUserControl.h"

#include <cmath>
#include <cstdint>

#include "gameplay/run_state.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "vehicles/CarAudio.h"
#include "vehicles/CarController.h"
#include "vehicles/CarEvents.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/WheelEffects.h"

namespace tv {

void CarUserControl::Awake() {
    setHooksIdle(false);  // a copy of an idle one starts afresh
    m_Car = GetComponent<CarController>();
    carAudio = GetComponent<CarAudio>();
    trackershadow = GetComponent<TrackerShadow>();
    carEvents = GetComponent<CarEvents>();
    seat = GetComponent<DriverSeat>();
    GameObject& root = transform().root()->gameObject();
    vehsMonitor = root.GetComponent<RunEvents>();
    remain = false;
    dirted = 0;
    if (AudioSource* s = skidAudio.get()) s->volume = 0.4f;
    if (!m_Car) {
        Log::warning("CarUserControl " + name() + ": no CarController; the vehicle cannot drive");
        // Leaves before the torque copy below, which dereferences m_Car.
        return;
    }
    // The trip's time limit is computed from this.
    if (CarEvents* ev = carEvents.get()) ev->maxtorque = m_Car->m_FullTorqueOverAllWheels;
}

void CarUserControl::FixedUpdate() {
    GameObject& go = gameObject();
    RunState& run = RunState::of(scene());
    if (const std::optional<bool> night = run.night()) {
        // The lights are expected to be the second child; a vehicle with fewer children is left
        // alone.
        if (go.transform().childCount() > 1) {
            GameObject& lights = go.transform().GetChild(1)->gameObject();
            if (lights.activeSelf() != *night) lights.SetActive(*night);
        }
    }

    TrackerShadow* ts = trackershadow.get();
    if (ts && ts->mute) {
        // The enabled test makes this a one-time step: once CarAudio is off, the sources are not
        // searched for again.
        if (CarAudio* ca = carAudio.get(); ca && ca->enabled()) {
            ca->setEnabled(false);
            for (AudioSource* s : go.GetComponents<AudioSource>()) scene().Destroy(s);
        }
    }

    CarController* car = m_Car.get();
    if (car && !(ts && ts->noControl)) {
        if (DriverSeat* ds = seat.get()) ds->feed();
        Input& in = platform().input;
        const float h = in.GetAxis("Horizontal");
        const float v = in.GetAxis("Vertical");
        // The same signed axis goes in as both throttle and foot brake; the handbrake is not used
        // here.
        car->Move(h, v, v, 0);
        const float speed = car->CurrentSpeed();
        if (ts) ts->speed = static_cast<std::int32_t>(std::trunc(speed));
        const float fwd = transform().InverseTransformDirection(car->CurrentVelocity()).z;

        RunEvents* vm = vehsMonitor.get();
        // Updates dirted wheel by wheel, so the result depends on wheel order. Four spraying
        // wheels take it 0, 1, 2, 3, 4, and on the next step it swings 3, 4, 3, 4. If only wheel 0
        // sprays, it rises to 1 and the next wheel takes it back to 0; if only wheel 3 does, the
        // step ends at 1. Four clean wheels clear a level of 4 in one step. A lost run freezes it.
        for (int i = 0; i < car->WheelNum; ++i) {
            if (vm && vm->runLost()) break;
            car->dirt(i);
            const WheelEffects* fx = i < static_cast<int>(car->m_WheelEffects.size())
                                         ? car->m_WheelEffects[std::size_t(i)].get()
                                         : nullptr;
            const bool spraying = fx && fx->dirteing;
            if (spraying) {
                if (dirted <= 3)
                    ++dirted;
                else
                    --dirted;
            } else if (dirted >= 1) {
                --dirted;
            }
            if (spraying) EndTrail(i);  // no skid marks on dirt
        }

        const bool isBrk = vm && vm->isBrk;
        const bool isAcc = vm && vm->isAcc;
        // The first match wins. Braking against the direction of travel comes before dirt, so it
        // keeps the full drag even there. With stoper at 1 the divisors give a drag of 1 when
        // braking, about 0.33 on dirt and 0.25 when coasting with no pedal.
        if (fwd > 0 && isBrk)
            car->WheelBraker(true, 1);
        else if (fwd < 0 && isAcc)
            car->WheelBraker(true, 1);
        else if (dirted >= 1)
            car->WheelBraker(true, 3);
        else if (isBrk || isAcc)
            car->WheelBraker(false, 1);
        else
            car->WheelBraker(true, 4);

        car->brakeHelper(fwd < -1 && isAcc ? v : 0.0f);

        // Skids are checked only off the dirt. A pedal against the motion forces one above 40 km/h
        // forwards or 25 backwards; otherwise the ordinary slip check runs unless a forced skid is
        // held.
        if (dirted == 0) {
            if ((isBrk && fwd > 0 && speed > 40) || (fwd < 0 && speed > 25 && isAcc)) {
                car->CheckForWheelSpin(0, true);
                remain = true;
            } else if ((fwd > 0 || fwd < -8) && !remain) {
                car->CheckForWheelSpin(fwd, false);
            }
        }

        // The hold outlasts this step only while both pedal flags are set and the speed is at
        // least 1.
        if (!(speed >= 1 && isBrk && isAcc)) remain = false;
        if (CarEvents* ev = carEvents.get()) ev->currentSpeed = speed;
    }

    // Kept outside the control check because the finish sets stopEmit and noControl together.
    if (CarEvents* ev = carEvents.get(); ev && ev->stopEmit) {
        const int n = car ? car->WheelNum : 0;
        for (int i = 0; i < n; ++i) EndTrail(i);
        ev->stopEmit = false;
    }

    // A finished vehicle only replays: once its sound is gone and its skids have ended, all
    // that is left here is following the night, and the run wakes it when that changes.
    const CarAudio* ca = carAudio.get();
    if (ts && ts->noControl && ts->mute && !(ca && ca->enabled())) {
        run.wakeOnNightChange(*this);
        setHooksIdle(true);
    }
}

// The skid sound is one source for the whole vehicle, so ending any wheel's trail silences it. An
// index without an effect slot is ignored.
void CarUserControl::EndTrail(int i) {
    CarController* car = m_Car.get();
    if (!car || i < 0 || i >= static_cast<int>(car->m_WheelEffects.size())) return;
    if (WheelEffects* fx = car->m_WheelEffects[std::size_t(i)].get()) fx->EndSkidTrail();
    if (AudioSource* s = skidAudio.get()) s->Stop();
}

void CarUserControl::OnCloned(const CloneMap& m) {
    m.fix(m_Car);
    m.fix(skidAudio);
    m.fix(carAudio);
    m.fix(trackershadow);
    m.fix(carEvents);
    m.fix(seat);
    m.fix(vehsMonitor);
}

}  // namespace tv
