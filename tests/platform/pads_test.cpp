// Game pads through SDL's real game-controller layer, with SDL's virtual joystick standing in
// for the hardware: no window, no video.
#include "platform/backends/sdl_gl/pads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/log.h"
#include "test_support.h"

using namespace tv;
using tv::gl::Pads;
using tv::gl::PadSubsystem;
using tv::gl::VirtualPad;

namespace {
struct PadRig : ::testing::Test {
    PadSubsystem sdl;  // first in, last out: the pads close before SDL goes
    Pads pads;
    VirtualPad virt;
    Input in;
    void SetUp() override { ASSERT_TRUE(sdl.ok()); }
    // One frame of the window's loop: events, then the merged state.
    void frame() {
        pads.pump();
        pads.read(in);
    }
};
}  // namespace

TEST_F(PadRig, APadPluggedInWhileTheGameRunsDrivesAndLeavesNothingHeldWhenPulledOut) {
    LogCapture log;
    frame();
    EXPECT_EQ(pads.count(), 0);

    ASSERT_TRUE(virt.command("plug"));
    frame();
    ASSERT_EQ(pads.count(), 1);
    EXPECT_TRUE(log.contains("game pad connected: Tarvock virtual pad"));

    virt.command("axis rt 1");
    virt.command("axis leftx -0.5");
    virt.command("press a");
    frame();
    EXPECT_NEAR(in.ActionPad(DriveAction::Throttle), 1.0f, 1e-3f);
    // Half the stick, past the 0.15 dead zone, stretched back to 0..1.
    EXPECT_NEAR(in.ActionPad(DriveAction::SteerLeft), (0.5f - 0.15f) / 0.85f, 0.01f);
    EXPECT_EQ(in.ActionPad(DriveAction::SteerRight), 0.0f);
    EXPECT_EQ(in.ActionPad(DriveAction::Reverse), 0.0f);  // a trigger at rest reads 0
    EXPECT_TRUE(in.padButton(PadButton::South));

    // Pulled out mid-drive: nothing stays held.
    virt.command("unplug");
    frame();
    EXPECT_EQ(pads.count(), 0);
    EXPECT_TRUE(log.contains("game pad disconnected"));
    EXPECT_EQ(in.ActionPad(DriveAction::Throttle), 0.0f);
    EXPECT_FALSE(in.padButton(PadButton::South));

    // And plugged in again.
    virt.command("plug");
    virt.command("press start");
    frame();
    frame();
    EXPECT_EQ(pads.count(), 1);
    EXPECT_TRUE(in.padButton(PadButton::Start));
}

TEST_F(PadRig, MappingsComeFromTheFileThenTheEnvironmentAndBadLinesAreLoggedAndSkipped) {
    tvtest::TempDir dir;
    // A joystick SDL has no mapping for is no pad.
    ASSERT_TRUE(virt.command("plug raw"));
    frame();
    EXPECT_EQ(pads.count(), 0);
    const std::string guid = virt.mappingGuid();
    ASSERT_EQ(guid.size(), 32u);

    const auto file = dir.path() / "gamecontrollerdb.txt";
    std::ofstream(file) << "# pads of this desk\n"
                        << "garbage without fields\n"
                        << guid << ",Other OS,a:b0,platform:Windows,\n"
                        << guid << ",Only a name\n"
                        << "\n"
                        << guid << ",Desk Stick,a:b3,righttrigger:a5,platform:Linux,\n";
    LogCapture log;
    pads.loadMappings({dir.path() / "missing.txt", file});
    EXPECT_TRUE(log.contains("gamecontrollerdb.txt line 2: not a game pad mapping"));
    EXPECT_TRUE(log.contains("gamecontrollerdb.txt line 4: not a game pad mapping"));
    EXPECT_FALSE(log.contains("line 3"));  // another platform's line is not an error
    EXPECT_TRUE(log.contains("game pad mappings: 1 from"));

    // The mapping makes the joystick a pad at once (SDL announces it as plugged in).
    frame();
    ASSERT_EQ(pads.count(), 1);
    EXPECT_EQ(pads.names().front(), "Desk Stick");
    virt.command("press y");  // raw button 3
    virt.command("axis rt 1");
    frame();
    EXPECT_TRUE(in.padButton(PadButton::South));
    EXPECT_NEAR(in.ActionPad(DriveAction::Throttle), 1.0f, 1e-3f);

    // The player's SDL_GAMECONTROLLERCONFIG wins over the file.
    const std::string env = guid + ",Player's Stick,a:b1,\nnot, a mapping\n";
    ::setenv("SDL_GAMECONTROLLERCONFIG", env.c_str(), 1);
    log.clear();
    pads.loadMappings({file});
    ::unsetenv("SDL_GAMECONTROLLERCONFIG");
    EXPECT_TRUE(log.contains("SDL_GAMECONTROLLERCONFIG line 2: not a game pad mapping"));
    frame();
    EXPECT_FALSE(in.padButton(PadButton::South));  // button 3 is no longer A
    virt.command("press b");                       // raw button 1 is
    frame();
    EXPECT_TRUE(in.padButton(PadButton::South));
    EXPECT_EQ(pads.count(), 1);  // remapped, not opened twice
}

TEST_F(PadRig, APlayStationPadNamesItsButtonsItsOwnWay) {
    ASSERT_TRUE(virt.command("plug ps"));
    frame();
    ASSERT_EQ(pads.count(), 1);
    EXPECT_EQ(in.padStyle, PadStyle::PlayStation);
    EXPECT_EQ(Binding::ofAxis(DriveAction::Throttle, PadAxis::TriggerRight).inputName(in.padStyle),
              "R2");
    virt.command("unplug");
    virt.command("plug");
    frame();
    EXPECT_EQ(in.padStyle, PadStyle::Standard);
}

TEST(VirtualPad, RefusesWhatItDoesNotKnow) {
    PadSubsystem sdl;
    ASSERT_TRUE(sdl.ok());
    VirtualPad v;
    LogCapture log;
    EXPECT_FALSE(v.command("press a"));  // not plugged in
    ASSERT_TRUE(v.command("plug"));
    for (const char* bad : {"press z", "axis rt", "axis rt much", "axis zz 1", "jump"})
        EXPECT_FALSE(v.command(bad)) << bad;
    EXPECT_EQ(log.count("virtual pad:"), 6);
}
