// The driver control on real physics: drag table, wheel braking, dirt, skids; the on-screen
// buttons and the keyboard that drive it.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "platform/render.h"
#include "platform/ui_input.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/CarAudio.h"
#include "vehicles/CarEvents.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/DrivingControls.h"
#include "vehicles/KeyboardDriver.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/WheelEffects.h"

using namespace tv;
using tvtest::Car;
using tvtest::DriveWorld;

namespace {

// The tests step a real physics world frame by frame and read back what the drive did. Input
// enters at three depths: pedal flags and axes written directly, on-screen buttons that ramp a
// shared axis, and keys or a pad that go through a car's seat. Tests with a car build a DriveWorld
// and spawn into it, while the button tests use a plain scene with no vehicle. Most expected
// values follow from the ramp of 3 axis units a second, so the frame counts and waits matter as
// much as the values compared.
TEST(DriverControl, DragAndWheelBrakeByTheFirstMatchingRow) {
    // The order must match the want array below, which is indexed by these values.
    enum Drag { Stoper, StoperThird, Mover, StoperQuarter };
    struct Case {
        // Printed on failure, since the rows share the same assertions.
        const char* what;
        float fwd;  // m/s along the car
        bool acc, brk, dirt;
        Drag drag;
        // Set in just one row: throttle at -5 m/s brakes the wheels, while at -0.5 m/s it does
        // not, so the wheel brake needs a minimum backward speed.
        bool wheelBrake;
    } cases[] = {
        {"reverse pedal while rolling forwards", 5, false, true, false, Stoper, false},
        {"throttle while rolling backwards", -5, true, false, false, Stoper, true},
        {"throttle while creeping backwards", -0.5f, true, false, false, Stoper, false},
        {"on dirt without a pedal", 5, false, false, true, StoperThird, false},
        {"on dirt, throttle forwards", 5, true, false, true, StoperThird, false},
        {"on dirt, pedal against the motion wins", 5, false, true, true, Stoper, false},
        {"throttle forwards", 5, true, false, false, Mover, false},
        {"reverse pedal while rolling backwards", -5, false, true, false, Mover, false},
        {"no pedal", 5, false, false, false, StoperQuarter, false},
    };
    for (const Case& k : cases) {
        // A new world per row, so no drag, dirt count or speed carries over from the row before.
        DriveWorld w;
        if (k.dirt) w.rig->ground().setTag("slow trap");
        Car c = Car::spawn(w, tvtest::kSaloon);
        // Lets the car settle on its wheels before a speed is imposed on it.
        w.rig->seconds(1);
        // Flags and axis are written by hand, without the buttons, so they have to agree: throttle
        // goes with +1, reverse with -1.
        w.rig->run().isAcc = k.acc;
        w.rig->run().isBrk = k.brk;
        w.input().SetAxis("Vertical", k.acc ? 1.0f : (k.brk ? -1.0f : 0.0f));
        // Set last, directly before the single step. More frames would let drag and torque change
        // the speed, and the car could slide into another row of the table.
        c.body->setVelocity(c.go->transform().forward() * k.fwd);
        w.rig->frames(1);
        const float s = c.cc->stoper;
        // Taken from the spawned car, so retuning a template does not break the test. For a stoper
        // of 0.6, dirt without a pedal expects 0.2 and coasting expects 0.15.
        const float want[] = {s, s / 3, c.cc->mover, s / 4};
        EXPECT_FLOAT_EQ(c.body->drag(), want[k.drag]) << k.what;
        for (int i = 0; i < c.cc->WheelNum; ++i)
            EXPECT_FLOAT_EQ(c.wheel(i).brakeTorque, k.wheelBrake ? c.cc->m_BrakeTorque : 0.0f)
                << k.what << ", wheel " << i;
    }
}

// The dirt count rises with the wheels standing on tagged ground and may dip to 3 while driving,
// but it must not flicker lower, because the dirt effects depend on it.
TEST(DriverControl, SlowTrapHoldsDirtBetweenThreeAndFourAndOffItFallsAtOnce) {
    DriveWorld w;
    w.rig->ground().setTag("slow trap");
    Car c = Car::spawn(w, tvtest::kSaloon);
    w.rig->frames(3);
    EXPECT_EQ(c.uc->dirted, 4);
    // Driving off makes the wheels turn and the load shift, which is when the count could waver.
    w.rig->throttle(true);
    for (int f = 0; f < 100; ++f) {
        w.rig->frames(1);
        ASSERT_GE(c.uc->dirted, 3) << "frame " << f;
        ASSERT_LE(c.uc->dirted, 4) << "frame " << f;
    }
    for (auto& fx : c.cc->m_WheelEffects) {
        EXPECT_TRUE(fx->dirteing);
        EXPECT_TRUE(fx->dirtParticles->isPlaying());
        EXPECT_FALSE(fx->skidding) << "no skid marks on dirt";
    }
    // Retagging the ground under the moving car stands in for driving off the dirt. With four
    // wheels taking one each, the count goes from 4 to 0 in a single step.
    w.rig->ground().setTag("Untagged");
    w.rig->frames(1);
    EXPECT_EQ(c.uc->dirted, 0) << "one less per wheel and step";
    for (auto& fx : c.cc->m_WheelEffects) EXPECT_FALSE(fx->dirteing);
}

// Follows a skid mark through its life: created under the wheel's effect object, moved to a shared
// parent when the skid ends, then removed after the persist time.
TEST(DriverControl, ReversePedalAtSpeedSmokesEveryWheelAndLeavesMarksThatExpire) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    w.rig->seconds(0.5f);
    w.rig->throttle(true);
    // The frame limit ends the loop if the car never gets there, and the assertion after it
    // reports that case.
    for (int f = 0; f < 1000 && c.cc->CurrentSpeed() < 50; ++f) w.rig->frames(1);
    ASSERT_GE(c.cc->CurrentSpeed(), 50);
    // The throttle is still held here. The paired reverse button takes the axis over, as in the
    // button pair test below.
    w.rig->reverse(true);
    w.rig->frames(1);
    // After one frame the axis is still close to 1, so full drag this early shows that the pedal
    // flag decides it, not the axis.
    EXPECT_FLOAT_EQ(c.body->drag(), c.cc->stoper);
    EXPECT_TRUE(c.uc->skidAudio->isPlaying());
    for (auto& fx : c.cc->m_WheelEffects) {
        EXPECT_TRUE(fx->skidding);
        // Fatal on failure because the next line dereferences the trail.
        ASSERT_TRUE(fx->m_SkidTrail);
        EXPECT_EQ(fx->m_SkidTrail->transform().parent(), &fx->transform());
    }
    EXPECT_GT(c.cc->m_WheelEffects[0]->skidParticles->emitCount(), 0);
    // Half a second covers 1.5 of the 2 units, leaving the axis near -0.5, which is enough for a
    // negative torque.
    w.rig->seconds(0.5f);  // the axis swings from 1 to -1 at 3 a second
    for (int i = 0; i < c.cc->WheelNum; ++i)
        EXPECT_LT(c.wheel(i).motorTorque, 0) << "the foot brake drives backwards";

    // Let go: the marks stay behind on their own and fade after their persist time.
    w.rig->reverse(false);
    // Gives the drive time to see the released pedal and hand the trails over.
    w.rig->frames(2);
    GameObject* left = WheelEffects::skidTrailsDetachedParent(w.scene());
    ASSERT_NE(left, nullptr);
    // One trail per wheel, now hanging under the scene-wide parent and no longer under the car.
    EXPECT_EQ(left->transform().childCount(), c.cc->WheelNum);
    EXPECT_FALSE(c.uc->skidAudio->isPlaying());
    for (auto& fx : c.cc->m_WheelEffects) EXPECT_FALSE(fx->skidding);
    const float persist = vehicleDescriptions()[tvtest::kSaloon].skidPersist;
    // The two checks bracket the expiry: about half a second before it the marks must still exist,
    // and about half a second after it they must be gone.
    w.rig->seconds(persist - 0.5f);
    EXPECT_EQ(left->transform().childCount(), c.cc->WheelNum);
    w.rig->seconds(1);
    EXPECT_EQ(left->transform().childCount(), 0);
}

// Covers two separate switches: noControl cuts the driver off from the drive, and stopEmit asks
// once for running trails to end.
TEST(DriverControl, FinishedVehicleIsNotDrivenAndAStopRequestEndsTrails) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    w.rig->seconds(0.5f);
    auto* ts = c.go->GetComponent<TrackerShadow>();
    auto* ev = c.go->GetComponent<CarEvents>();
    EXPECT_FLOAT_EQ(ev->maxtorque, c.cc->m_FullTorqueOverAllWheels);
    ts->noControl = true;
    ev->stopEmit = true;
    // Starts a skid by hand so that the stop request has something to end.
    c.cc->m_WheelEffects[0]->EmitTyreSmoke();
    w.rig->throttle(true);
    w.rig->seconds(1);
    EXPECT_LT(c.cc->CurrentSpeed(), 1) << "no input reaches the drive";
    // The request clears itself once handled, so whoever wants another stop has to set it again.
    EXPECT_FALSE(ev->stopEmit);
    EXPECT_FALSE(c.cc->m_WheelEffects[0]->skidding);
}

// Muting removes the audio sources and also disables the component that would start them again.
TEST(DriverControl, MutedVehicleLosesItsSoundsOnce) {
    DriveWorld w;
    Car c = Car::spawn(w, tvtest::kSaloon);
    GameObject* cam = w.scene().CreateGameObject("Camera");
    // The engine sound depends on the distance to the main camera, so without this tagged camera
    // the test would have no sound to remove.
    cam->setTag("MainCamera");
    cam->AddComponent<Camera>();
    w.rig->frames(2);
    // Without this check, the emptiness asserted after muting could pass for a car that never had
    // a sound.
    ASSERT_FALSE(c.go->GetComponents<AudioSource>().empty()) << "engine sound near the camera";
    c.go->GetComponent<TrackerShadow>()->mute = true;
    w.rig->frames(2);
    EXPECT_TRUE(c.go->GetComponents<AudioSource>().empty());
    // The disabled component is why the sources stay away during the further second below.
    EXPECT_FALSE(c.go->GetComponent<CarAudio>()->enabled());
    w.rig->seconds(1);
    EXPECT_TRUE(c.go->GetComponents<AudioSource>().empty()) << "and they do not come back";
}

// Two on-screen pedals on one axis in a scene without a vehicle, so the axis shows the buttons'
// own ramp and nothing else.
struct ButtonWorld {
    tvtest::World w;
    VehsMonitor* run;
    AxisTouchButton *acc, *rev;
    ButtonWorld() {
        GameObject* root = w.scene->CreateGameObject("Run");
        {
            // This scope closes before the buttons are made, so the monitor is already switched
            // off when they get their pointer to it.
            Scene::BuildScope scope(*w.scene);
            run = root->AddComponent<VehsMonitor>();
            // The monitor serves here just as the holder of the pedal flags that the buttons
            // write.
            run->setEnabled(false);
        }
        // Stays open to the end of the constructor, so both buttons exist with the same axis name
        // by the time they wake and look for their partner.
        Scene::BuildScope scope(*w.scene);  // fields first, then the buttons wake
        acc = make("Accelerate", 1, true, false);
        rev = make("Reverse", -1, false, true);
    }
    // Call it only inside an open BuildScope; otherwise the button could wake before its axis name
    // and value are set.
    AxisTouchButton* make(const char* name, float value, bool isAcc, bool isRev) {
        auto* b = w.scene->CreateGameObject(name)->AddComponent<AxisTouchButton>();
        b->axisName = "Vertical";
        b->axisValue = value;
        b->acc = isAcc;
        b->rev = isRev;
        b->vehsMonitor = run;
        return b;
    }
    // Reading has a side effect: it creates the axis at 0 when it does not exist. Check AxisExists
    // before calling this, not after.
    float axis() { return w.platform.input.GetAxis("Vertical"); }
};

// The flag follows the finger at once while the axis ramps, so the two are checked at different
// moments.
TEST(AxisTouchButton, ReleasedButtonReturnsItsAxisToZeroInAThirdOfASecond) {
    ButtonWorld b;
    b.acc->OnPointerDown();
    EXPECT_TRUE(b.run->isAcc);
    // A full press takes 20 frames (1 / 3 of a second at 60), so 30 also shows that the axis stops
    // at 1.
    b.w.frames(30);
    EXPECT_FLOAT_EQ(b.axis(), 1);
    b.acc->OnPointerUp();
    EXPECT_FALSE(b.run->isAcc);
    b.w.frames(19);  // 60 frames a second
    // After 19 frames the axis has lost 19 * 3 / 60 = 0.95 and stands at 0.05; the 20th frame
    // brings it to 0.
    EXPECT_GT(b.axis(), 0.04f);
    b.w.frames(1);
    EXPECT_NEAR(b.axis(), 0, 1e-6f);
    // Further frames must not carry the axis past zero.
    b.w.frames(10);
    EXPECT_NEAR(b.axis(), 0, 1e-6f);
}

// Pressing one button releases its partner immediately, without waiting for a frame or for the
// partner's own pointer-up.
TEST(AxisTouchButton, PairedButtonsShareOneAxisAndThePressedOneWins) {
    ButtonWorld b;
    EXPECT_EQ(b.acc->m_PairedWith.get(), b.rev);
    EXPECT_EQ(b.rev->m_PairedWith.get(), b.acc);
    b.acc->OnPointerDown();
    b.w.frames(30);
    b.rev->OnPointerDown();
    EXPECT_EQ(b.acc->isPressed, 0);
    EXPECT_TRUE(b.run->isBrk);
    b.w.frames(40);  // 2 units at 3 a second: two thirds of a second
    EXPECT_FLOAT_EQ(b.axis(), -1);
    b.rev->OnPointerUp();
    EXPECT_FALSE(b.run->isBrk);
}

// Both buttons write the same axis object, and disabling either one unregisters it, even while the
// other is held.
TEST(AxisTouchButton, DisablingOneOfAPairRemovesTheAxisAndTheOtherStaysHarmless) {
    ButtonWorld b;
    b.rev->OnPointerDown();
    b.w.frames(5);
    // The button being disabled is the one not pressed, so the held one loses its axis from
    // outside.
    b.acc->gameObject().SetActive(false);
    EXPECT_FALSE(b.w.platform.input.AxisExists("Vertical"));
    // The other button still holds the freed axis; it must not write through it, nor bring
    // the axis back by itself.
    b.w.frames(5);
    EXPECT_FALSE(b.w.platform.input.AxisExists("Vertical"));
    // A reader (the driver control reads every step) makes it again; the held button drives it.
    EXPECT_EQ(b.axis(), 0);
    // The remade axis starts from 0, so 20 of these frames are enough to reach -1.
    b.w.frames(30);
    EXPECT_FLOAT_EQ(b.axis(), -1);
    // Reverse is let go and switched off first, leaving the re-enabled button alone on the axis.
    b.rev->OnPointerUp();
    b.rev->gameObject().SetActive(false);
    b.acc->gameObject().SetActive(true);
    b.acc->OnPointerDown();
    b.w.frames(30);
    EXPECT_FLOAT_EQ(b.axis(), 1) << "re-enabled, it drives the axis again";
}

// The rig's game-screen keyboard driver and the seat of one car standing on the test ground.
struct KeysWorld {
    DriveWorld w;
    Car car;
    DriverSeat* seat;
    KeysWorld() {
        car = Car::spawn(w, tvtest::kSaloon);
        seat = car.go->GetComponent<DriverSeat>();
        // The car comes to rest on its wheels first, so later movement is due to the keys.
        w.rig->seconds(1);
    }
    Input& in() { return w.input(); }
    float axis(const char* name) { return w.input().GetAxis(name); }
};

// Keys go to the seat, and the seat sets the axes and the pedal flags. The test checks these
// stages in that order and then the car's movement.
TEST(KeyboardDriver, KeysWriteTheDrivenSeatWhichFeedsTheAxesAndPedalFlags) {
    KeysWorld k;
    ASSERT_NE(k.seat, nullptr);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None);

    k.in().setKey(Key::W, true);
    k.w.rig->seconds(0.5f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Keys);
    EXPECT_FLOAT_EQ(k.seat->input.throttle, 1);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 1);
    EXPECT_TRUE(k.w.rig->run().isAcc);
    EXPECT_GT(k.car.forward(), 0.5f) << "and the car drives off";

    k.in().setKey(Key::W, false);
    // Two frames are enough because a released pedal key drops the axis directly to 0, unlike a
    // released button, which takes a third of a second.
    k.w.rig->frames(2);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None) << "idle keys give the seat back";
    EXPECT_FALSE(k.w.rig->run().isAcc);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 0);

    // The arrows are the same actions as WASD.
    k.in().setKey(Key::Down, true);
    k.in().setKey(Key::Left, true);
    k.w.rig->seconds(0.5f);
    EXPECT_FLOAT_EQ(k.seat->input.brake, 1);
    EXPECT_TRUE(k.w.rig->run().isBrk);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), -1);
    // Steering has to be only past half here, while the pedal must be at its end value.
    EXPECT_LT(k.axis("Horizontal"), -0.5f);
    k.in().setKey(Key::Down, false);
    k.in().setKey(Key::Left, false);
    // Longer than the two frames above because the steering needs time to return to centre.
    k.w.rig->seconds(0.3f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None);
    EXPECT_FALSE(k.w.rig->run().isBrk);
    EXPECT_FLOAT_EQ(k.axis("Horizontal"), 0);
}

// Ownership of the seat goes by the most recent press, not by what is held, and a write from the
// autopilot outranks both hands until it is released.
TEST(KeyboardDriver, TheHandThatMovedLastDrivesAndNoHandTakesTheSeatFromTheAutopilot) {
    KeysWorld k;
    // An idle keyboard leaves a held on-screen throttle alone.
    k.w.rig->throttle(true);
    k.w.rig->seconds(0.5f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Buttons);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 1);
    EXPECT_TRUE(k.w.rig->run().isAcc);
    EXPECT_FLOAT_EQ(k.seat->input.throttle, 1) << "the seat reads the buttons' axes back";

    // Keys pressed now take over; the button pressed again takes it back.
    k.in().setKey(Key::S, true);
    k.w.rig->seconds(0.5f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Keys);
    EXPECT_FLOAT_EQ(k.car.cc->BrakeInput(), 1) << "the drive gets the keys, not the held button";
    // The key is still down. Releasing and pressing again gives the button a new press, which is
    // what wins the seat back.
    k.w.rig->throttle(false);
    k.w.rig->throttle(true);
    // From -1 to 1 is 2 units at 3 a second, about 0.67 s, so half a second would be too short.
    k.w.rig->seconds(0.8f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Buttons);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 1) << "the button's own ramp, from where the keys left it";
    k.in().setKey(Key::S, false);
    // Both hands are off before the autopilot writes, and no frame runs in between.
    k.w.rig->throttle(false);

    // A machine's seat is its own.
    DriverInput cruise;
    cruise.throttle = 0.4f;
    cruise.isAcc = true;
    // The write reports whether it was accepted; the checks below mean nothing if it was refused.
    ASSERT_TRUE(k.seat->write(DriverWriter::Autopilot, cruise));
    k.in().setKey(Key::S, true);
    // Key and button now both ask for reverse, yet the throttle of 0.4 and its flag must survive
    // half a second of that.
    k.w.rig->reverse(true);
    k.w.rig->seconds(0.5f);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Autopilot);
    EXPECT_FLOAT_EQ(k.car.cc->AccelInput(), 0.4f) << "what the drive was given";
    EXPECT_TRUE(k.w.rig->run().isAcc);
    EXPECT_FALSE(k.w.rig->run().isBrk) << "fed from the seat, not from the button";
    k.w.rig->reverse(false);
    k.in().setKey(Key::S, false);
    // Releasing clears the axis and the flag by itself; no frame is stepped before the checks.
    k.seat->release(DriverWriter::Autopilot);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 0);
    EXPECT_FALSE(k.w.rig->run().isAcc);
}

// Analogue values reach the axes unscaled and within two frames, with no ramp. The triggers share
// one axis with opposite signs, so 0.3 on the left one reads -0.3.
TEST(KeyboardDriver, StickAndTriggersAreProportionalThroughTheBindingTable) {
    KeysWorld k;
    k.in().setPad(PadAxis::LeftX, 0.5f);
    k.in().setPad(PadAxis::TriggerRight, 0.8f);
    k.w.rig->frames(2);
    EXPECT_EQ(k.seat->writer(), DriverWriter::Keys);
    EXPECT_FLOAT_EQ(k.axis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 0.8f);
    EXPECT_TRUE(k.w.rig->run().isAcc);
    k.in().setPad(PadAxis::LeftX, -0.25f);
    k.in().setPad(PadAxis::TriggerRight, 0);
    k.in().setPad(PadAxis::TriggerLeft, 0.3f);
    k.w.rig->frames(2);
    EXPECT_FLOAT_EQ(k.axis("Horizontal"), -0.25f);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), -0.3f);
    EXPECT_TRUE(k.w.rig->run().isBrk);
    EXPECT_FALSE(k.w.rig->run().isAcc);
    // A centred pad counts as idle, and so the seat is given back.
    k.in().clearPad();
    k.w.rig->frames(2);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None);

    // Rebound: the table is the only place the keys are read from.
    k.in().bindings = {Binding::ofKey(DriveAction::Throttle, Key::K),
                       Binding::ofButton(DriveAction::Reverse, PadButton::South)};
    k.in().setKey(Key::W, true);
    k.w.rig->frames(5);
    EXPECT_EQ(k.seat->writer(), DriverWriter::None) << "W is no longer bound";
    k.in().setKey(Key::W, false);
    // A bound key is on or off, so it ends at the full value where a trigger would stop part way.
    k.in().setKey(Key::K, true);
    k.w.rig->frames(30);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), 1);
    k.in().setKey(Key::K, false);
    k.in().setPadButton(PadButton::South, true);
    k.w.rig->frames(30);
    EXPECT_FLOAT_EQ(k.axis("Vertical"), -1);
    EXPECT_TRUE(k.w.rig->run().isBrk);
}

// With no seat to write to, the keyboard driver moves the axes itself. It must then leave them
// alone when idle, or it would overwrite the on-screen pedals.
TEST(KeyboardDriver, WithoutAVehicleKeysMoveTheAxesAndIdleKeysLeaveThemAlone) {
    tvtest::World w;
    w.scene->CreateGameObject("Keyboard")->AddComponent<KeyboardDriver>();
    Input& in = w.platform.input;
    in.setKey(Key::Right, true);
    w.frames(10);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 1) << "at a standstill the lock comes at once";
    in.setKey(Key::Right, false);
    in.setKey(Key::S, true);
    w.frames(30);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), -1);
    in.setKey(Key::S, false);
    // Lets the release of S take effect before another source sets the axis.
    w.frames(5);
    in.SetAxis("Vertical", 0.7f);  // an on-screen pedal
    w.frames(5);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 0.7f) << "idle keys leave the axis alone";
    in.setPad(PadAxis::LeftX, -0.5f);
    w.frames(3);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), -0.5f);
}

// Goes through the real pointer path: events are matched to a button by position, and the button
// then sets flag and axis.
TEST(DrivingControls, PointerPressesOnTheGameScreenDriveThePedalsAndSteering) {
    tvtest::World w;
    VehsMonitor* run;
    {
        Scene::BuildScope scope(*w.scene);
        run = w.scene->CreateGameObject("Run")->AddComponent<VehsMonitor>();
        run->setEnabled(false);
    }
    // This system turns the pushed pointer events into presses on the controls.
    w.scene->emplaceSystem<UiInput>();
    GameObject* screen = w.scene->CreateGameObject("gameUI");
    const DrivingControls c = buildDrivingControls(*w.scene, &screen->transform(), run);
    EXPECT_EQ(c.left->m_PairedWith.get(), c.right);
    EXPECT_EQ(c.accelerate->m_PairedWith.get(), c.reverse);
    EXPECT_EQ(c.keys->vehsMonitor.get(), run);

    Input& in = w.platform.input;
    in.pushPointer({1, c.accelerate->canvasCenter(), true});
    // A second pointer id, so pedal and steering are held at the same time like two fingers.
    in.pushPointer({2, c.left->canvasCenter(), true});
    w.frames(30);
    EXPECT_TRUE(run->isAcc);
    EXPECT_FALSE(run->isBrk);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 1);
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), -1);

    // The world's frame helper only steps the scene, so the test starts a new input frame itself
    // before pushing the releases.
    in.beginFrame();
    in.pushPointer({1, c.accelerate->canvasCenter(), false});
    in.pushPointer({2, c.left->canvasCenter(), false});
    w.frames(1);
    in.beginFrame();
    EXPECT_FALSE(run->isAcc);
    // With the frame before, this covers the 20 frames an axis needs from full to zero.
    w.frames(20);
    EXPECT_NEAR(in.GetAxis("Vertical"), 0, 1e-6f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), 0, 1e-6f);
}

}  // namespace

namespace {

// Zero along +z and growing towards +x, within -180 to 180: a forward of (1, 0, 0) gives 90.
float headingDeg(const Car& c) {
    const Vec3 f = c.go->transform().forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
}

// Takes the short way round: from 170 to -170 the raw difference is -340, which becomes 20. Right
// turns are positive. A turn of more than half a circle between two readings cannot be told from a
// smaller one the other way.
float turnedDeg(float from, float to) {
    float d = to - from;
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

// One set of limits has to hold from a small car to a bus. The results are collected first and
// judged together at the end, so a failure shows how the other figures came out.
TEST(KeyboardDriver, SteeringAnswersFromRestCentresQuicklyAndTapsAtSpeedCorrectTheLine) {
    const int templates[] = {0, tvtest::kSaloon, 36, 39};  // small car, saloon, van, bus
    for (int index : templates) {
        SCOPED_TRACE("template " + std::to_string(index));
        DriveWorld w;
        Car c = Car::spawn(w, index);
        w.rig->seconds(1);
        Input& in = w.input();
        // Read at a standstill, since the lock available shrinks as SteerSpeed grows.
        const float fullLock = c.cc->m_MaximumSteerAngle * (1 - c.cc->SteerSpeed());

        // From rest: the wheels turn at once.
        in.setKey(Key::Right, true);
        w.rig->seconds(0.1f);
        EXPECT_GT(c.wheel(0).steerAngle, 0.7f * fullLock);
        // Right is still held, so the car pulls away with the wheels already turned.
        in.setKey(Key::Up, true);
        const float h0 = headingDeg(c);
        w.rig->seconds(2);
        const float fromRest = turnedDeg(h0, headingDeg(c));
        in.setKey(Key::Right, false);
        w.rig->seconds(0.25f);
        EXPECT_NEAR(c.wheel(0).steerAngle, 0, 0.5f) << "straight within a quarter second";

        // A 0.3 s tap at 20 and at 40 km/h, coasting: up to the speed, then the tap.
        auto tapAt = [&](float kmh, float& off) {
            in.setKey(Key::Up, true);
            // Speed is in metres per second, so 40 km/h is reached at about 11.1. The limit of
            // 1000 frames keeps a car that is too slow from hanging the test.
            for (int i = 0; i < 1000 && c.forward() * 3.6f < kmh; ++i) w.rig->frames(1);
            in.setKey(Key::Up, false);
            // Coasts down if the car arrives too fast. Stopping at 1 km/h above the target keeps
            // it inside the 1.5 tolerance checked next.
            for (int i = 0; i < 1000 && c.forward() * 3.6f > kmh + 1; ++i) w.rig->frames(1);
            EXPECT_NEAR(c.forward() * 3.6f, kmh, 1.5f);
            const float h1 = headingDeg(c);
            const Vec3 p1 = c.go->transform().position();
            const Vec3 f1 = c.go->transform().forward();
            in.setKey(Key::Right, true);
            w.rig->seconds(0.3f);
            in.setKey(Key::Right, false);
            w.rig->seconds(0.25f);
            EXPECT_NEAR(c.wheel(0).steerAngle, 0, 0.5f);
            // Completes 0.3 + 0.25 + 1.45 = 2 seconds since the tap began.
            w.rig->seconds(1.45f);
            const Vec3 d = c.go->transform().position() - p1;
            // Sideways distance from the line the car was on, by the cross product with its old
            // forward. For a forward of (0, 0, 1) and a move of (1.5, 0, 20) it is 1.5.
            off = std::fabs(d.x * f1.z - d.z * f1.x);
            return turnedDeg(h1, headingDeg(c));
        };
        // At 20 km/h full lock is allowed: a tap that reached it would swing a small car
        // 15-20 degrees.
        float off20 = 0, off = 0;
        const float slow = tapAt(20, off20);
        const float tap = tapAt(40, off);

        // A held key still takes a corner at that speed.
        in.setKey(Key::Up, true);
        // The car has slowed during the taps, so it is brought back to 40 before the long turn.
        for (int i = 0; i < 1000 && c.forward() * 3.6f < 40; ++i) w.rig->frames(1);
        in.setKey(Key::Up, false);
        const float h2 = headingDeg(c);
        in.setKey(Key::Left, true);
        w.rig->seconds(1.5f);
        in.setKey(Key::Left, false);
        // Left turns come out negative, which is why the limit below is an upper one.
        const float held = turnedDeg(h2, headingDeg(c));
        EXPECT_GT(fromRest, 10) << "turning from a standing start";
        EXPECT_GT(slow, 1) << "a tap at 20 km/h corrects the line";
        EXPECT_LT(slow, 10) << "without swinging the car";
        EXPECT_GT(tap, 1) << "a tap at 40 km/h corrects the line";
        EXPECT_LT(tap, 8) << "by a few degrees, not across the road";
        EXPECT_LT(off, 2) << "metres off the old line 2 s later";
        EXPECT_LT(held, -15) << "a held key still turns at 40 km/h";
    }
}

}  // namespace
