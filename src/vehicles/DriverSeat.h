#pragma once
// One driver input per vehicle. Whoever drives the vehicle (the keyboard and pad, the
// on-screen buttons, the autopilot or a script) writes its DriverInput, one writer at a time;
// each physics step the vehicle's drive hands it on as the virtual axes "Horizontal" and
// "Vertical" and the run controller's pedal flags, which the driver control reads as ever.
// The on-screen buttons drive those axes themselves, so while they (or nobody) hold the seat
// the input is read back from the axes instead.
#include "platform/scene.h"

namespace tv {

class RunEvents;

struct DriverInput {
    float steering = 0;  // -1 full left .. 1 full right
    float throttle = 0;  // 0 .. 1
    float brake = 0;     // 0 .. 1, the reverse pedal
    bool isAcc = false;  // pedal flags, as the on-screen throttle and reverse buttons set them
    bool isBrk = false;
    // The "Vertical" axis.
    float vertical() const { return throttle - brake; }
    bool operator==(const DriverInput&) const = default;
};

enum class DriverWriter { None, Keys, Buttons, Autopilot, Script };
const char* writerName(DriverWriter w);  // "none", "keys", "buttons", "autopilot", "script"

class DriverSeat : public ComponentT<DriverSeat> {
  public:
    DriverInput input;
    Ref<RunEvents> vehsMonitor;  // the pedal flags; the root's run controller by default

    void Awake() override;
    void OnCloned(const CloneMap& m) override;

    DriverWriter writer() const { return writer_; }
    // A person's two hands (keys, buttons) take the seat from each other, never from a
    // machine (autopilot, script); a machine takes it from anyone. True when w holds it now.
    bool take(DriverWriter w);
    // Takes the seat for w and sets the input; false (nothing written) when it is not w's.
    bool write(DriverWriter w, const DriverInput& in);
    // When w holds the seat: the controls go back to centre, the pedal flags down, and the
    // seat is free. Without `centre` the axes and flags stay as they are (a script handing the
    // wheel back to a held on-screen button).
    void release(DriverWriter w, bool centre = true);

    // Called by the vehicle's drive each physics step before it reads the axes.
    void feed();

    // The seat of the vehicle the run drives now, or null.
    static DriverSeat* driven(const RunEvents* run);

  private:
    void sendOut(const DriverInput& in);
    DriverWriter writer_ = DriverWriter::None;
};

}  // namespace tv
