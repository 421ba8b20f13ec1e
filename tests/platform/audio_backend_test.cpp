// The synthesized clips and the OpenAL backend, heard through the loopback device: what the
// mixer produces is read back and measured.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio.h"
#include "platform/backends/openal/openal_backend.h"
#include "platform/sound_synth.h"
#include "test_support.h"

using namespace tv;

namespace {

TEST(SoundSynth, EveryClipIsShortAudibleAndMadeOnce) {
    for (std::string_view name : synthClipNames()) {
        SCOPED_TRACE(std::string(name));
        ClipPtr c = synthClip(name);
        ASSERT_TRUE(c);
        // Compares pointers, not samples: the second request must return the same shared clip.
        EXPECT_EQ(c, synthClip(name)) << "cached";
        EXPECT_GT(c->length(), 0.04f);
        EXPECT_LT(c->length(), 3.5f);
        double sum = 0;
        float peak = 0;
        for (float v : c->samples) {
            sum += double(v) * v;
            peak = std::max(peak, std::abs(v));
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(std::sqrt(sum / double(c->samples.size())), 0.03) << "not silent";
    }
    LogCapture log;
    EXPECT_EQ(synthClip("horn of plenty"), nullptr);
    EXPECT_TRUE(log.contains("no sound named 'horn of plenty'"));
}

TEST(SoundSynth, LoopsJoinWithoutAClick) {
    for (const char* name : {"engine", "skid", "rain", "traffic"}) {
        ClipPtr c = synthClip(name);
        const auto& s = c->samples;
        // The largest jump between neighbouring samples inside the clip, used as the yardstick for
        // the seam.
        float typicalStep = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            typicalStep = std::max(typicalStep, std::abs(s[i] - s[i - 1]));
        // The seam (last sample to first) is no bigger a jump than the clip makes anyway.
        EXPECT_LE(std::abs(s.front() - s.back()), typicalStep + 1e-6f) << name;
    }
}

// A world whose sound goes through the OpenAL loopback device.
struct Heard : tvtest::World {
    std::unique_ptr<al::OpenAlBackend> al;
    AudioSystem* audio;
    GameObject* listener;
    Heard() {
        std::string err;
        al = al::OpenAlBackend::open(al::OpenAlBackend::Mode::Loopback, &err);
        audio = scene->system<AudioSystem>();
        // Without a device, al stays null and listener is never set, so a test has to use
        // NEED_LOOPBACK before it touches either.
        if (!al) return;
        // Sound is pulled by hand through render, so a test measures exactly the stretch it asked
        // for.
        al->mixOnUpdate = false;
        audio->setBackend(al.get());
        listener = scene->CreateGameObject("listener");
        audio->listener = listener;
    }
    ~Heard() {
        // Members of this struct are destroyed before those of its base, so without this reset the
        // backend would go while the scene still had sources using it.
        scene.reset();  // sources let go of their voices before the device closes
    }
    AudioSource* source(const ClipPtr& clip, const Vec3& pos, bool loop = true) {
        GameObject* g = scene->CreateGameObject("source");
        g->transform().setPosition(pos);
        auto* s = g->AddComponent<AudioSource>();
        s->clip = clip;
        s->loop = loop;
        return s;
    }
    // Steps one frame (the backend takes the new state), then mixes `seconds` of sound.
    std::vector<float> listen(float seconds = 0.1f) {
        scene->step(1.0f / 60.0f);
        return al->render(int(seconds * float(al->sampleRate())));
    }
    // The same after the mixer's gain ramps have settled.
    std::vector<float> settled(float seconds = 0.1f) {
        // Steps the frame and throws away the first 0.05 s, so the ramp towards a new gain does
        // not count in the measurement.
        listen(0.05f);
        return al->render(int(seconds * float(al->sampleRate())));
    }
};

struct Level {
    double left = 0, right = 0;
    // Root mean square over both channels together: left 0.3 and right 0.4 give the root of 0.25 /
    // 2, about 0.354.
    double both() const { return std::sqrt((left * left + right * right) / 2); }
};
Level rms(const std::vector<float>& st) {
    Level l;
    // The samples are interleaved left, right, so n counts stereo frames. With no samples the
    // divisor becomes 1 and both levels come out 0.
    std::size_t n = st.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        l.left += double(st[2 * i]) * st[2 * i];
        l.right += double(st[2 * i + 1]) * st[2 * i + 1];
    }
    l.left = std::sqrt(l.left / double(std::max<std::size_t>(n, 1)));
    l.right = std::sqrt(l.right / double(std::max<std::size_t>(n, 1)));
    return l;
}
// Frequency from the rising zero crossings of the left channel.
double frequency(const std::vector<float>& st, int rate) {
    // One rise per cycle: 300 Hz heard for 0.5 s gives about 150 rises, and 150 divided by 0.5 s
    // is 300 again. The input must not be empty, as the length is a divisor.
    int ups = 0;
    for (std::size_t i = 2; i + 1 < st.size(); i += 2)
        if (st[i - 2] < 0 && st[i] >= 0) ++ups;
    return double(ups) * rate / double(st.size() / 2);
}

ClipPtr sine(float hz, float seconds = 1.0f, float silentHead = 0) {
    auto c = std::make_shared<AudioClip>();
    c->name = "sine";
    c->sampleRate = 22050;
    c->samples.resize(std::size_t(seconds * 22050));
    for (std::size_t i = 0; i < c->samples.size(); ++i) {
        float t = float(i) / 22050;
        // The silent head replaces the start of the tone without shifting its phase. At a whole
        // number of hertz over one second the wave ends where it began, so it loops without a
        // jump.
        c->samples[i] = t < silentHead ? 0 : 0.5f * std::sin(6.2831853f * hz * t);
    }
    return c;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// has to leave the test itself.
#define NEED_LOOPBACK(w) \
    if (!(w).al) GTEST_SKIP() << "OpenAL Soft has no loopback device here"

TEST(OpenAlBackend, PlayStopAndVolumesReachTheMix) {
    Heard w;
    NEED_LOOPBACK(w);
    AudioSource* s = w.source(synthClip("engine"), {0, 0, 2});
    EXPECT_LT(rms(w.settled()).both(), 1e-4) << "silent until played";
    s->Play();
    // Later levels are judged against this one, so the half-volume check does not depend on how
    // loud the clip is.
    double full = rms(w.settled()).both();
    EXPECT_GT(full, 0.02);
    s->volume = 0.5f;
    EXPECT_NEAR(rms(w.settled()).both() / full, 0.5, 0.05);
    w.platform.listenerVolume = 0;
    EXPECT_LT(rms(w.settled()).both(), 1e-4) << "the listener volume mutes everything";
    w.platform.listenerVolume = 1;
    s->mute = true;
    EXPECT_LT(rms(w.settled()).both(), 1e-4);
    s->mute = false;
    w.audio->paused = true;
    EXPECT_LT(rms(w.settled()).both(), 1e-4) << "a paused listener pauses every source";
    w.audio->paused = false;
    // No new Play call is made here. The volume is still 0.5 from above, so the bar is half the
    // 0.02 asked of full volume.
    EXPECT_GT(rms(w.settled()).both(), 0.01) << "and they go on after the pause";
    s->Stop();
    EXPECT_LT(rms(w.settled()).both(), 1e-4);
    s->setEnabled(false);
    s->Play();
    EXPECT_LT(rms(w.settled()).both(), 1e-4) << "a disabled source stays silent";
}

TEST(OpenAlBackend, PitchDistanceSideAndDopplerAsHeard) {
    Heard w;
    NEED_LOOPBACK(w);
    const int rate = w.al->sampleRate();
    AudioSource* s = w.source(sine(300), {0, 0, 2});
    s->Play();
    w.listen();
    double f1 = frequency(w.listen(0.5f), rate);
    EXPECT_NEAR(f1, 300, 10);
    s->pitch = 2;
    w.listen();
    EXPECT_NEAR(frequency(w.listen(0.5f), rate), 600, 20) << "pitch scales the frequency";
    s->pitch = 1;

    // Near and far: inverse-distance from minDistance.
    s->minDistance = 1;
    // By the inverse law the gain is 1/2 at distance 2 and 1/40 at distance 40, a ratio of 20; the
    // check for 8 leaves ample room.
    double nearLevel = rms(w.listen(0.2f)).both();
    s->transform().setPosition({0, 0, 40});
    w.listen();
    double farLevel = rms(w.listen(0.2f)).both();
    EXPECT_GT(nearLevel / farLevel, 8) << "a far source is quieter";

    // The scene is left-handed: +x must come out of the right speaker.
    s->transform().setPosition({5, 0, 0});
    w.listen();
    Level side = rms(w.listen(0.2f));
    EXPECT_GT(side.right, side.left * 1.5);
    w.listener->transform().setEulerAngles({0, 180, 0});  // turned round, it comes from the left
    w.listen();
    Level turned = rms(w.listen(0.2f));
    EXPECT_GT(turned.left, turned.right * 1.5);
    w.listener->transform().setEulerAngles({0, 0, 0});

    // Coming closer at 100 units a second raises the pitch by about 343 / (343 - 100).
    s->transform().setPosition({0, 0, 60});
    // Gives the jump to the new place a frame of its own, so it does not count as speed in the
    // measurement.
    w.listen(1.0f / 60);
    for (int i = 0; i < 3; ++i) {
        // 100/60 units in each 1/60 s frame make 100 units a second towards the listener.
        s->transform().Translate({0, 0, -100.0f / 60});
        w.listen(1.0f / 60);
    }
    // listen steps a frame before it mixes, so the source has to move once more or it would be
    // standing still in the measured frame. The expected ratio is 343.3 / 243.3, about 1.41, or
    // roughly 423 Hz.
    s->transform().Translate({0, 0, -100.0f / 60});
    double approaching = frequency(w.listen(0.25f), rate);
    EXPECT_NEAR(approaching / 300, 343.3 / (343.3 - 100), 0.08);
    s->dopplerLevel = 0;
    // The source keeps the same speed as before, so only dopplerLevel can account for the return
    // to 300 Hz.
    s->transform().Translate({0, 0, -100.0f / 60});
    EXPECT_NEAR(frequency(w.listen(0.25f), rate), 300, 12)
        << "no doppler when the source asks for none";
}

TEST(OpenAlBackend, StartTimeOneShotsAndTwoDimensionalSources) {
    Heard w;
    NEED_LOOPBACK(w);
    // Half a second of silence, then a tone: starting at 0.5 s is loud at once.
    ClipPtr late = sine(440, 1.0f, 0.5f);
    AudioSource* a = w.source(late, {0, 0, 1}, false);
    a->Play();
    // The first 0.2 s lie wholly inside the silent half, which shows that playback began at the
    // start of the clip.
    EXPECT_LT(rms(w.listen(0.2f)).both(), 1e-3);
    a->Stop();
    a->setTime(0.5f);
    a->Play();
    EXPECT_GT(rms(w.listen(0.2f)).both(), 0.05);
    a->Stop();

    // A 2D source ignores where it is.
    AudioSource* ui = w.source(synthClip("click"), {500, 0, 0}, false);
    ui->spatialBlend = 0;
    ui->minDistance = 1;
    ui->PlayOneShot(synthClip("notification"));
    Level click = rms(w.listen(0.3f));
    EXPECT_GT(click.both(), 0.02) << "a one-shot plays while the source itself does not";
    EXPECT_NEAR(click.left, click.right, click.both() * 0.05) << "centred";
    // Far more shots than the 24 voices allowed, all started before the next frame, so the limit
    // has to act within a single burst.
    for (int i = 0; i < 40; ++i) ui->PlayOneShot(synthClip("crash"), 0.1f);
    w.listen(0.01f);
    EXPECT_LE(w.al->playingVoices(), 24) << "one-shot voices are limited; the oldest give way";
    // Long enough for the remaining shots to run out. Nothing here loops, so the count has to fall
    // to 0, which shows that finished voices are given back.
    w.listen(2.0f);
    EXPECT_EQ(w.al->playingVoices(), 0);
}

}  // namespace
