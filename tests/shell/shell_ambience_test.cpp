// Day and night by counted trip starts, rain, clouds, the minimap camera and the
// notification sound.
#include <gtest/gtest.h>

#include "gameplay/VehsMonitor.h"
#include "platform/backends/sdl_gl/particles.h"
#include "platform/render.h"
#include "shell/WorldMonitor.h"
#include "shell/minimapCamera.h"
#include "shell/notifSound.h"
#include "shell_fixture.h"

namespace {

// The shell's ambience with a run controller that only holds `cycle` and `lose`: it sits
// on an object that is never shown, so none of its own steps run.
struct Ambience {
    tvtest::Shell sh;
    tv::WorldMonitor* wm;
    tv::VehsMonitor* vm;
    explicit Ambience(std::uint32_t clock = 1000) : sh({}, clock) {
        // The object goes inactive before the component is added, so the two are not active
        // together even for the length of the constructor.
        auto* holder = sh.w.scene->CreateGameObject("run controller data");
        holder->SetActive(false);
        vm = holder->AddComponent<tv::VehsMonitor>();
        wm = sh.s.worldMonitor;
        // Wired before startGame, so the run begins with the monitor already reading the counter
        // and the loss flag that the tests write by hand.
        wm->vehsMonitor = vm;
        sh.toMainMenu();
        sh.gm->startGame();
    }
    bool night() const { return wm->night; }
    bool raining() const { return wm->rain->activeSelf(); }
    // One counted trip start, as the run controller makes it, and the frame that follows.
    void tripStart() {
        vm->cycle += 1;
        // The raised count is noticed by a scene frame, so a test may read night() or raining()
        // right after this returns.
        sh.w.frames(1);
    }
};

TEST(ShellAmbience, ARunShorterThanTheFirstDrawStaysInDaylight) {
    Ambience a;
    EXPECT_FALSE(a.night());
    EXPECT_GE(a.wm->rdm, 5);
    EXPECT_LE(a.wm->rdm, 9);
    // A copy, because the field can be drawn again when the night falls and the loop's bound must
    // not move with it.
    int first = a.wm->rdm;
    // Makes one trip start fewer than drawn: with a draw of 5 the loop covers trips 1 to 4, and
    // the call after it makes the fifth.
    for (int i = 1; i < first; ++i) {
        a.tripStart();
        EXPECT_FALSE(a.night());
        EXPECT_TRUE(a.wm->worldLight->activeSelf());
    }
    a.tripStart();
    EXPECT_TRUE(a.night()) << "the drawn trip start brings the night within one frame";
    EXPECT_FALSE(a.wm->worldLight->activeSelf());
    EXPECT_TRUE(a.wm->nightlights->activeSelf());
    EXPECT_TRUE(a.wm->nightSoil->activeSelf());
    EXPECT_FALSE(a.wm->daySoil->activeSelf());
    EXPECT_TRUE(a.wm->menuLights->activeSelf());
    // The count restarts at the switch, so the length of the night is measured from zero and not
    // from the start of the run.
    EXPECT_EQ(a.vm->cycle, 0);
}

TEST(ShellAmbience, NightsLastThreeToSixAndDaysFiveToNineTripsWithRainOneNightInThree) {
    int nights = 0, rainyNights = 0;
    bool sawNight[12] = {}, sawDay[12] = {};
    // Different launch clocks give different draws. Twenty launches of 120 trip starts make 2400
    // trips; with a day of about 7 and a night of about 4.5 trips that is roughly 208 nights, well
    // over the 150 asked for below.
    for (std::uint32_t clock = 1; clock <= 20; ++clock) {
        Ambience a(clock * 1237);
        int trips = 0;
        bool wasNight = false, rainThisNight = false;
        for (int i = 0; i < 120; ++i) {
            a.tripStart();
            ++trips;
            // The trip start just made is already counted, so a day that flips on the fifth start
            // is recorded as 5, the same way the draw counts it.
            if (a.night() != wasNight) {
                // A day or night ended after `trips` counted trip starts.
                int n = trips < 11 ? trips : 11;
                // wasNight tells which kind of span has just ended; night() already describes the
                // new one. Lengths of 11 and more share the last slot, so an overlong span stays
                // inside the array and still fails the check at the end.
                if (wasNight)
                    sawNight[n] = true;
                else
                    sawDay[n] = true;
                if (a.night()) {
                    ++nights;
                    // Rain is read once as the night begins; the later trips of that night are
                    // compared with this value.
                    rainThisNight = a.raining();
                    rainyNights += rainThisNight;
                } else {
                    EXPECT_FALSE(a.raining()) << "the rain ends with the night";
                }
                wasNight = a.night();
                trips = 0;
            } else if (a.night()) {
                EXPECT_EQ(a.raining(), rainThisNight) << "rain lasts the whole night";
            } else {
                EXPECT_FALSE(a.raining());
            }
        }
    }
    // Equality works in both directions: lengths 3 to 6 must each have turned up at least once,
    // and a single night of 2 or 7 fails the test.
    for (int n = 0; n < 12; ++n) EXPECT_EQ(sawNight[n], n >= 3 && n <= 6) << "night of " << n;
    for (int n = 0; n < 12; ++n) EXPECT_EQ(sawDay[n], n >= 5 && n <= 9) << "day of " << n;
    EXPECT_GT(nights, 150);
    // The margin accepts shares from about 0.253 to 0.413, which for 200 nights means 51 to 82
    // rainy ones.
    EXPECT_NEAR(static_cast<double>(rainyNights) / nights, 1.0 / 3.0, 0.08);
}

TEST(ShellAmbience, RainSoundPausesWithTheGameAndALossEndsTheRain) {
    // Find a launch whose first night rains.
    for (std::uint32_t clock = 1000;; clock += 101) {
        // A new launch for each clock tried, 1000, 1101, 1202 and so on. The loop is left through
        // the break after the checks.
        Ambience a(clock);
        while (!a.night()) a.tripStart();
        if (!a.raining()) continue;
        tv::AudioSource* s = a.wm->rainSound.get();
        EXPECT_TRUE(s->isPlaying());
        a.sh.gm->displayPause();
        a.sh.w.frames(1);
        EXPECT_FALSE(s->isPlaying());
        a.sh.gm->endPause();
        a.sh.w.frames(1);
        EXPECT_TRUE(s->isPlaying());
        // One frame of 1/60 s, about 0.017 s, has passed since the pause ended, so a sound begun
        // anew is still below 0.05.
        EXPECT_LT(s->time(), 0.05f) << "from its beginning";
        a.vm->lose = true;
        a.sh.w.frames(1);
        EXPECT_FALSE(a.raining());
        // The rain object must be off one frame after the loss, while the sound is given ten
        // frames to fall silent.
        a.sh.w.frames(10);
        EXPECT_FALSE(s->isPlaying());
        break;
    }
}

TEST(ShellAmbience, RainFollowsTheCameraAndCloudsShowFromAbove) {
    Ambience a;
    auto* loc = a.wm->rainLocator.get();
    ASSERT_NE(loc, nullptr);
    EXPECT_EQ(loc->transform().parent(), &a.sh.rig().transform());
    // Hold the camera still: the ambience reads the locator before the camera moves.
    a.sh.rig().setEnabled(false);
    // Switched on by hand, so the following can be checked by day without waiting for a rainy
    // night.
    a.wm->rain->SetActive(true);
    a.sh.w.frames(1);
    tv::Vec3 r = a.wm->rain->transform().position(), l = loc->transform().position();
    EXPECT_FLOAT_EQ(r.x, l.x);
    EXPECT_FLOAT_EQ(r.z, l.z);
    // Behind the vehicle only x and z come from the locator; the height is a fixed 0.4, whatever
    // the height of the camera.
    EXPECT_FLOAT_EQ(r.y, 0.4f);
    float yaw = a.wm->rain->transform().eulerAngles().y;
    // Euler angles wrap, so a yaw of -0.5 may read as 359.5. Both ends of the circle therefore
    // count as facing within one degree of zero.
    EXPECT_TRUE(yaw <= 1.0f || yaw >= 359.0f) << yaw;
    EXPECT_FALSE(a.wm->Clouds->activeSelf()) << "no clouds in third person";

    // From above the clouds show at night only.
    auto cameraMode = [&](int index) {
        a.sh.gm->displayPause();
        a.sh.gm->cameraDropDown->setValue(index);
        a.sh.gm->endPause();
        a.sh.w.frames(1);
    };
    cameraMode(1);
    EXPECT_FALSE(a.wm->Clouds->activeSelf()) << "by day";
    while (!a.night()) a.tripStart();
    EXPECT_TRUE(a.wm->Clouds->activeSelf()) << "at night";
    // Set by hand again, since the first night of this launch may be a dry one.
    a.wm->rain->SetActive(true);
    a.sh.w.frames(1);
    // From above the rain takes the locator's whole position, height included, unlike the fixed
    // 0.4 in third person.
    EXPECT_EQ(a.wm->rain->transform().position(), loc->transform().position());
    cameraMode(0);
    EXPECT_FALSE(a.wm->Clouds->activeSelf()) << "gone when the camera is behind again";
}

TEST(ShellAmbience, RainFallsWheneverItShows) {
    Ambience a;
    auto* ps = a.wm->rain->GetComponent<tv::ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    // The second round shows that an emitter stopped by hiding starts again when the object is
    // shown once more.
    for (int round = 0; round < 2; ++round) {
        a.wm->rain->SetActive(true);
        a.sh.w.frames(1);
        EXPECT_TRUE(ps->isEmitting()) << "round " << round;
        a.wm->rain->SetActive(false);
        a.sh.w.frames(1);
        EXPECT_FALSE(ps->isPlaying()) << "round " << round;
    }
}

TEST(ShellAmbience, RainDropsFallThroughTheStreetNotUnderIt) {
    // The drops as the renderer moves them, from the game's own rain emitter standing where
    // the ambience puts it in third person.
    Ambience a;
    a.sh.rig().setEnabled(false);
    a.wm->rain->SetActive(true);
    a.sh.w.frames(1);
    auto* rain = a.wm->rain->GetComponent<tv::ParticleSystem>();
    ASSERT_NE(rain, nullptr);
    ASSERT_TRUE(rain->isEmitting());
    tv::gl::ParticleSim sim;
    // Three seconds in steps of 1/60 s, fed straight to the simulation while the scene itself
    // stands still, so the emitter does not move.
    for (int f = 0; f < 180; ++f) sim.step(*rain, 1.0f / 60.0f, 1.0f);
    std::vector<tv::gl::ParticleInstance> drops, glow;
    sim.append(drops, glow);
    ASSERT_GT(drops.size(), 1000u) << "a shower, not a few drops";
    std::size_t above = 0;
    // Index 1 is the height of the drop, and the comparison adds 1 for a drop above the street at
    // y = 0.
    for (const auto& d : drops) above += d.posSize[1] > 0.0f;
    // Falling through 0 to 14 m at street speed, most of a drop's life is in the air.
    EXPECT_GT(static_cast<double>(above) / static_cast<double>(drops.size()), 0.4);
}

TEST(ShellAmbience, ARunEndingAtNightLeavesTheDayAndTheNextRunStartsByDay) {
    Ambience a;
    while (!a.night()) a.tripStart();
    a.sh.gm->endGame();
    // No frame has run since endGame, so ending the run must itself put the daytime objects back.
    EXPECT_TRUE(a.wm->worldLight->activeSelf());
    EXPECT_FALSE(a.wm->nightlights->activeSelf());
    EXPECT_TRUE(a.wm->daySoil->activeSelf());
    EXPECT_FALSE(a.wm->nightSoil->activeSelf());
    EXPECT_FALSE(a.wm->menuLights->activeSelf());
    a.sh.w.frames(1);
    a.sh.gm->startGame();
    EXPECT_FALSE(a.night());
    EXPECT_FALSE(a.raining());
}

TEST(ShellAmbience, MinimapClosesATenthOfTheDistanceAndStaysOverTheCity) {
    tvtest::Shell sh;
    auto* mm = sh.s.minimap;
    auto* car = sh.w.scene->CreateGameObject("car");
    mm->target = car;
    sh.w.frames(1);
    struct Case {
        tv::Vec3 at;
        // x and z are where the camera comes to rest, which is the vehicle's position held within
        // the bounds: 500 becomes 140.5, while a z of 0 is inside and stays.
        float x, z;
    } cases[] = {{{500, 0, 0}, 140.5f, 0}, {{0, 0, -300}, 0, -215}, {{-900, 3, 400}, -476.5f, 100}};
    for (const auto& c : cases) {
        car->transform().setPosition(c.at);
        for (int i = 0; i < 3; ++i) {
            tv::Vec3 before = mm->transform().position();
            sh.w.frames(1);
            tv::Vec3 p = mm->transform().position();
            // From x = 0 towards 500 the first frame gives 50 and the second 95. The height aims
            // at 86 and ignores the vehicle's own, such as the 3 in the last case.
            tv::Vec3 expect = before + (tv::Vec3(c.at.x, 86, c.at.z) - before) * 0.1f;
            EXPECT_NEAR(p.y, expect.y, 1e-3f);
            // The bounds apply after the step: from 137 towards 500 a tenth leads to 173.3, which
            // is cut to 140.5. The next step then starts from the cut position.
            EXPECT_NEAR(p.x, std::clamp(expect.x, -476.5f, 140.5f), 1e-3f);
            EXPECT_NEAR(p.z, std::clamp(expect.z, -215.0f, 100.0f), 1e-3f);
        }
        // Each frame leaves nine tenths of the distance, so after some 300 frames what remains is
        // far below the tolerance.
        sh.w.run(5);
        EXPECT_NEAR(mm->transform().position().x, c.x, 1e-2f);
        EXPECT_NEAR(mm->transform().position().z, c.z, 1e-2f);
        EXPECT_NEAR(mm->transform().position().y, 86.0f, 1e-2f);
    }
    // Once the vehicle is gone the camera only keeps its bounds.
    sh.w.scene->Destroy(car);
    sh.w.frames(1);
    mm->transform().setPosition(tv::Vec3(1000, 5, -1000));
    sh.w.frames(1);
    // x and z are cut to the nearest bound, but the height stays at 5: without a target nothing
    // draws the camera to 86.
    EXPECT_EQ(mm->transform().position(), tv::Vec3(140.5f, 5, -215));
}

TEST(ShellAmbience, NotificationPlaysItsSoundEachTimeItShows) {
    tvtest::Shell sh;
    auto* notif = sh.gm->achievementNotif.get();
    auto* ns = notif->GetComponent<tv::notifSound>();
    ASSERT_NE(ns, nullptr);
    EXPECT_FALSE(ns->sound->isPlaying()) << "hidden at launch, silent";
    for (int shows = 0; shows < 2; ++shows) {
        notif->SetActive(true);
        // Checked before a frame has run, so showing the object must start the sound at once;
        // hiding it below must stop it just as directly.
        EXPECT_TRUE(ns->sound->isPlaying());
        sh.w.frames(3);
        notif->SetActive(false);
        EXPECT_FALSE(ns->sound->isPlaying());
    }
}

}  // namespace
