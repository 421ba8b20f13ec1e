/*
 * Builds the game's sound effects from sines, square waves and hashed noise instead of loading
 * recordings. synthClip is the way in: it checks the name against synthClipNames, has build
 * compute the samples on the first request, and keeps the finished clip in a cache shared by later
 * callers. Inside build, each name has its own recipe that fills a buffer, may filter it or turn
 * it into a loop, and scales it to a chosen peak last. A new sound needs both a branch in build
 * and an entry in synthClipNames.
 */
#include "platform/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/log.h"

namespace tv {

namespace {
constexpr int kRate = 22050;
constexpr float kTwoPi = 6.28318530718f;

// Noise from a hash of the sample index, so every launch makes the same sounds.
float noise(std::uint32_t i, std::uint32_t salt) {
    // The unsigned products wrap, which the hash relies on. Each salt gives a separate sequence
    // over the same indices, so the recipes use different salts to keep their noise unrelated.
    std::uint32_t x = i * 0x9E3779B1u ^ (salt * 0x85EBCA77u);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    // Maps the 32-bit range onto -1 to 1: 0 gives -1 and 2147483648 gives 0.
    return float(x) / 2147483648.0f - 1.0f;
}

struct Clip {
    std::vector<float> s;
    // The sample count is truncated: 0.25 s gives 5512 samples, not 5512.5. The buffer starts
    // silent because tone adds to what is there.
    explicit Clip(float seconds) : s(std::size_t(seconds * kRate), 0.0f) {}
    float t(std::size_t i) const { return float(i) / kRate; }
    std::size_t n() const { return s.size(); }
};

// Rises linearly to 1 at `attack`, then falls to about 37% with every further `decay` seconds.
// Both parts give 1 where they meet, so there is no jump.
float env(float t, float attack, float decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// One-pole low-pass over the clip.
void lowpass(std::vector<float>& s, float cutoff) {
    // A cutoff of 2500 Hz gives a of about 0.51, so each output moves about half way to its input.
    // A lower cutoff moves less and sounds duller.
    float a = 1.0f - std::exp(-kTwoPi * cutoff / kRate), y = 0;
    for (auto& v : s) v = y += a * (v - y);
}

void normalize(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    // A silent or empty clip has no peak to scale by, and dividing by it would fail.
    if (m > 0)
        for (auto& v : s) v *= peak / m;
}

// Loops: blend the tail into the head so the seam does not click.
void makeLoop(std::vector<float>& s, std::size_t fade) {
    // Capped at half the clip so that the head and the tail being blended cannot overlap.
    fade = std::min(fade, s.size() / 2);
    std::size_t n = s.size();
    for (std::size_t i = 0; i < fade; ++i) {
        float w = float(i) / float(fade);
        // At i = 0 the result is wholly s[n - fade], the sample that followed the last one kept,
        // so playback wraps as if it had run on.
        s[i] = s[i] * w + s[n - fade + i] * (1 - w);
    }
    // The tail now lives in the head, so the clip gets shorter: 1.2 s with a fade of 2205 samples
    // leaves 1.1 s.
    s.resize(n - fade);
}

// Mixes one decaying note into the clip, so calls can overlap into chords. A note that runs past
// the end of the clip is cut there.
void tone(Clip& c, float start, float len, float freq, float amp, float decay,
          bool square = false) {
    for (std::size_t i = std::size_t(start * kRate); i < c.n() && c.t(i) < start + len; ++i) {
        float t = c.t(i) - start;
        float ph = std::sin(kTwoPi * freq * t);
        float w = square ? (ph >= 0 ? 1.0f : -1.0f) * 0.6f : ph;
        // The last factor drops below 1 in the final 1/60 s and brings the note to zero, as the
        // decay alone may leave it loud enough to click.
        c.s[i] += w * amp * env(t, 0.004f, decay) * std::min(1.0f, (len - t) * 60);
    }
}

std::vector<float> build(std::string_view name) {
    if (name == "engine") {
        // A few whole cycles of a low, uneven rumble: firing pulses on a 60 Hz base.
        Clip c(0.5f);
        // In 0.5 s the 30, 60, 120 and 180 Hz sines complete 15, 30, 60 and 90 cycles, so they
        // join up at the seam without makeLoop. A new length or frequency has to keep the cycles
        // whole.
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            float v = 0.55f * std::sin(kTwoPi * 60 * t) + 0.3f * std::sin(kTwoPi * 120 * t + 0.5f) +
                      0.18f * std::sin(kTwoPi * 180 * t + 1.3f) + 0.1f * std::sin(kTwoPi * 30 * t);
            // The sixth power narrows the sine into short peaks: half way up it is only about
            // 0.016.
            float pulse = std::pow(0.5f + 0.5f * std::sin(kTwoPi * 120 * t), 6.0f);
            c.s[i] = v * (0.6f + 0.4f * pulse) + 0.05f * noise(std::uint32_t(i), 1);
        }
        normalize(c.s, 0.8f);
        return c.s;
    }
    if (name == "skid") {
        Clip c(1.2f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            float f = 950 + 60 * std::sin(kTwoPi * 7 * t) + 30 * std::sin(kTwoPi * 13 * t);
            c.s[i] = 0.5f * std::sin(kTwoPi * f * t) + 0.35f * noise(std::uint32_t(i), 2);
        }
        makeLoop(c.s, kRate / 10);
        // Scaled after makeLoop, because the blend can change the peak.
        normalize(c.s, 0.7f);
        return c.s;
    }
    if (name == "crash") {
        Clip c(1.2f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            c.s[i] = noise(std::uint32_t(i), 3) * env(t, 0.002f, 0.25f) +
                     0.8f * std::sin(kTwoPi * 55 * t) * env(t, 0.002f, 0.15f);
        }
        lowpass(c.s, 2500);
        // Added after the low-pass so that the ringing partials keep their full brightness.
        for (float f : {523.f, 877.f, 1310.f}) tone(c, 0.01f, 1.1f, f, 0.12f, 0.35f);
        normalize(c.s, 0.95f);
        return c.s;
    }
    if (name == "bump") {
        Clip c(0.25f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            // The phase is f * t, so the pitch heard falls twice as fast as f: from 90 Hz to 70 Hz
            // at 0.25 s.
            float f = 90 - 40 * t;
            c.s[i] = std::sin(kTwoPi * f * t) * env(t, 0.002f, 0.06f) +
                     0.3f * noise(std::uint32_t(i), 4) * env(t, 0.001f, 0.02f);
        }
        normalize(c.s, 0.8f);
        return c.s;
    }
    if (name == "splash") {
        Clip c(0.8f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            float bubble = 0.5f + 0.5f * std::sin(kTwoPi * (18 + 30 * t) * t);
            c.s[i] = noise(std::uint32_t(i), 5) * env(t, 0.01f, 0.25f) * (0.5f + 0.5f * bubble);
        }
        lowpass(c.s, 1800);
        normalize(c.s, 0.85f);
        return c.s;
    }
    if (name == "pipe") {
        // A metal clang falling away.
        Clip c(1.0f);
        for (float f : {310.f, 497.f, 733.f, 1120.f}) tone(c, 0, 1.0f, f, 0.25f, 0.3f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            c.s[i] += 0.4f * std::sin(kTwoPi * (400 - 250 * t) * t) * env(t, 0.01f, 0.4f);
        }
        normalize(c.s, 0.9f);
        return c.s;
    }
    if (name == "tick") {
        Clip c(0.08f);
        tone(c, 0, 0.08f, 2000, 0.8f, 0.012f);
        for (std::size_t i = 0; i < c.n(); ++i)
            c.s[i] += 0.3f * noise(std::uint32_t(i), 6) * env(c.t(i), 0.0005f, 0.004f);
        normalize(c.s, 0.7f);
        return c.s;
    }
    if (name == "timesup") {
        Clip c(0.9f);
        tone(c, 0, 0.9f, 220, 0.5f, 2.0f, true);
        // 13 Hz away from the first tone, so the pair beats harshly.
        tone(c, 0, 0.9f, 233, 0.5f, 2.0f, true);
        lowpass(c.s, 3000);
        normalize(c.s, 0.8f);
        return c.s;
    }
    if (name == "lose") {
        Clip c(1.4f);
        tone(c, 0.0f, 0.35f, 392, 0.6f, 0.5f, true);
        tone(c, 0.35f, 0.35f, 370, 0.6f, 0.5f, true);
        tone(c, 0.7f, 0.7f, 349, 0.6f, 0.5f, true);
        lowpass(c.s, 2000);
        normalize(c.s, 0.8f);
        return c.s;
    }
    if (name == "finish") {
        Clip c(1.0f);
        const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
        for (int k = 0; k < 4; ++k) {
            // Notes start 0.1 s apart but last 0.6 s, so they pile up into a chord. The last one
            // ends at 0.9 s, inside the clip.
            tone(c, 0.1f * float(k), 0.6f, notes[k], 0.5f, 0.3f);
            tone(c, 0.1f * float(k), 0.6f, notes[k] * 2, 0.15f, 0.2f);
        }
        normalize(c.s, 0.85f);
        return c.s;
    }
    if (name == "closecall") {
        Clip c(0.6f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            // Half a sine period spans the clip, so the noise swells from zero to its loudest at
            // 0.3 s and sinks back.
            c.s[i] = noise(std::uint32_t(i), 7) * std::sin(3.14159f * t / 0.6f) * 0.6f;
        }
        lowpass(c.s, 1200);
        tone(c, 0.2f, 0.35f, 880, 0.35f, 0.2f);
        tone(c, 0.3f, 0.3f, 1318.5f, 0.35f, 0.2f);
        normalize(c.s, 0.8f);
        return c.s;
    }
    if (name == "rain") {
        Clip c(2.2f);
        for (std::size_t i = 0; i < c.n(); ++i) c.s[i] = 0.5f * noise(std::uint32_t(i), 8);
        lowpass(c.s, 3500);
        for (int d = 0; d < 60; ++d) {
            // Drops start between 0.03 and 2.13 s, so even the last one, 0.03 s long, ends before
            // the clip does.
            float at = 0.03f + 2.1f * (0.5f + 0.5f * noise(std::uint32_t(d), 9));
            tone(c, at, 0.03f, 2500 + 1500 * (0.5f + 0.5f * noise(std::uint32_t(d), 10)), 0.25f,
                 0.006f);
        }
        makeLoop(c.s, kRate / 5);
        normalize(c.s, 0.6f);
        return c.s;
    }
    if (name == "traffic") {
        Clip c(3.2f);
        for (std::size_t i = 0; i < c.n(); ++i) {
            float t = c.t(i);
            c.s[i] = noise(std::uint32_t(i), 11) * (0.6f + 0.4f * std::sin(kTwoPi * 0.35f * t));
        }
        lowpass(c.s, 400);
        tone(c, 1.1f, 0.35f, 415, 0.08f, 1.0f, true);  // a horn far off
        tone(c, 1.1f, 0.35f, 523, 0.06f, 1.0f, true);
        // The blend touches only the first and last 0.2 s, so the horn at 1.1 s is left whole.
        makeLoop(c.s, kRate / 5);
        normalize(c.s, 0.5f);
        return c.s;
    }
    if (name == "click") {
        Clip c(0.05f);
        tone(c, 0, 0.05f, 1400, 0.8f, 0.01f);
        normalize(c.s, 0.6f);
        return c.s;
    }
    if (name == "notification") {
        Clip c(0.55f);
        tone(c, 0.0f, 0.3f, 987.77f, 0.5f, 0.15f);
        tone(c, 0.15f, 0.4f, 1318.5f, 0.5f, 0.2f);
        normalize(c.s, 0.7f);
        return c.s;
    }
    // A name that is listed in synthClipNames but has no branch above ends up here and becomes a
    // clip without samples.
    return {};
}
}  // namespace

const std::vector<std::string_view>& synthClipNames() {
    static const std::vector<std::string_view> names{
        "engine", "skid",   "crash",     "bump", "splash",  "pipe",  "tick",        "timesup",
        "lose",   "finish", "closecall", "rain", "traffic", "click", "notification"};
    return names;
}

ClipPtr synthClip(std::string_view name) {
    static std::mutex mu;
    static std::map<std::string, ClipPtr, std::less<>> cache;
    // Held while the clip is built too, so two threads cannot build the same sound twice; other
    // callers wait meanwhile.
    std::lock_guard lock(mu);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto& names = synthClipNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        Log::warning("no sound named '" + std::string(name) + "'");
        // Unknown names are not cached, so each request for one logs again and gets null.
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(name);
    clip->sampleRate = kRate;
    clip->samples = build(name);
    cache.emplace(std::string(name), clip);
    return clip;
}

}  // namespace tv
