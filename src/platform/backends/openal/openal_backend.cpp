/*
 * Plays the scene's audio sources through OpenAL, on a sound device or, without one, on a loopback
 * device that mixes into memory. Opening yields a backend that owns device and context. Each
 * looping or plain source then gets a voice of its own, while one-shots share a small pool. Sample
 * data is uploaded once per clip and reused by both. The per-frame update moves the listener,
 * restarts or adjusts voices from the list of playing sources, and silences those not on it.
 */
#include "platform/backends/openal/openal_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/log.h"

namespace tv::al {

namespace {
// The scene is left-handed, OpenAL right-handed: mirror z.
void alVec(Vec3 v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

ALCcontext* ctxOf(void* p) {
    return static_cast<ALCcontext*>(p);
}
ALCdevice* devOf(void* p) {
    return static_cast<ALCdevice*>(p);
}
// On a Linux machine with no sound card and no sound server, every output OpenAL tries fails,
// and ALSA says so at length on stderr: not worth trying there.
bool anyOutputLikely() {
#if defined(__linux__) && !defined(__ANDROID__)
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        const fs::path dir(run);
        if (fs::exists(dir / "pulse" / "native", ec) || fs::exists(dir / "pipewire-0", ec))
            return true;
    }
    std::ifstream cards("/proc/asound/cards");
    // With no card list, a missing /proc/asound leaves /dev/dsp as the last hint; if the directory
    // exists but the list cannot be read, the answer is no.
    if (!cards) return !fs::exists("/proc/asound", ec) ? fs::exists("/dev/dsp", ec) : false;
    std::string first;
    std::getline(cards, first);
    return first.find("no soundcards") == std::string::npos && !first.empty();
#else
    return true;
#endif
}

}  // namespace

// Falls back to loopback when the mode rules a device out, none is likely, or opening one fails.
// Returns null, with a reason in err if given, when neither route works.
std::unique_ptr<OpenAlBackend> OpenAlBackend::open(Mode mode, std::string* err) {
    std::unique_ptr<OpenAlBackend> b(new OpenAlBackend);
    ALCdevice* dev = nullptr;
    if (mode == Mode::DeviceOrLoopback && anyOutputLikely()) dev = alcOpenDevice(nullptr);
    ALCint attrs[7] = {0};
    if (!dev) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            if (err) *err = "no sound device and no loopback device";
            return nullptr;
        }
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        dev = openLoopback ? openLoopback(nullptr) : nullptr;
        if (!dev) {
            if (err) *err = "the loopback sound device does not open";
            return nullptr;
        }
        b->loopback_ = true;
        b->renderSamples_ = reinterpret_cast<void (*)(void*, void*, int)>(
            alcGetProcAddress(dev, "alcRenderSamplesSOFT"));
        const ALCint a[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            b->rate_,
                            0};
        std::copy(std::begin(a), std::end(a), attrs);
    }
    b->device_ = dev;
    // A loopback device has no format of its own, so its context needs the attribute list; a real
    // device picks its own, and its rate is read back below.
    ALCcontext* ctx = alcCreateContext(dev, b->loopback_ ? attrs : nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        b->device_ = nullptr;
        if (err) *err = "no OpenAL context";
        return nullptr;
    }
    b->context_ = ctx;
    if (!b->loopback_) {
        ALCint rate = 0;
        alcGetIntegerv(dev, ALC_FREQUENCY, 1, &rate);
        if (rate > 0) b->rate_ = rate;
    }
    // With a roll-off of 1 the gain is the reference distance over the distance: a minDistance of
    // 2 heard from 8 away gives 0.25. Past maxDistance the gain stops falling but does not reach
    // zero.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return b;
}

OpenAlBackend::~OpenAlBackend() {
    if (!context_) return;
    alcMakeContextCurrent(ctxOf(context_));
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source.
    for (auto& [src, v] : voices_) alDeleteSources(1, &v.source);
    if (!oneShots_.empty()) alDeleteSources(ALsizei(oneShots_.size()), oneShots_.data());
    for (auto& [clip, entry] : buffers_) alDeleteBuffers(1, &entry.second);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctxOf(context_));
    alcCloseDevice(devOf(device_));
}

std::vector<float> OpenAlBackend::render(int frames) {
    // Interleaved stereo, so 480 frames make 960 floats. Without loopback the result is silence of
    // the requested length.
    std::vector<float> out(std::size_t(std::max(frames, 0)) * 2, 0.0f);
    if (loopback_ && renderSamples_ && frames > 0) renderSamples_(device_, out.data(), frames);
    return out;
}

int OpenAlBackend::playingVoices() const {
    int n = 0;
    auto playingState = [](unsigned s) {
        ALint st = 0;
        alGetSourcei(s, AL_SOURCE_STATE, &st);
        return st == AL_PLAYING;
    };
    for (auto& [src, v] : voices_) n += playingState(v.source);
    for (unsigned s : oneShots_) n += playingState(s);
    return n;
}

// Returns 0 for a missing or empty clip or a failed upload, and callers take that as nothing to
// play. Failures are not cached, so a later call tries again.
unsigned OpenAlBackend::bufferFor(const ClipPtr& clip) {
    if (!clip || clip->samples.empty()) return 0;
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.second;
    std::vector<std::int16_t> pcm(clip->samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::int16_t(std::clamp(clip->samples[i], -1.0f, 1.0f) * 32767.0f);
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    alBufferData(buf, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(std::int16_t)),
                 clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        Log::warning("sound: cannot load clip " + clip->name);
        alDeleteBuffers(1, &buf);
        return 0;
    }
    buffers_[clip.get()] = {clip, buf};
    return buf;
}

OpenAlBackend::Voice& OpenAlBackend::voiceFor(AudioSource& s) {
    auto it = voices_.find(&s);
    if (it != voices_.end()) return it->second;
    Voice v;
    alGenSources(1, &v.source);
    return voices_.emplace(&s, v).first->second;
}

// Voices pass their record so that velocity can be worked out from the last position; one-shots
// pass null and stay at zero velocity.
void OpenAlBackend::applyParams(const AudioSource& s, unsigned src, float dt, Voice* v) {
    alSourcef(src, AL_GAIN, s.mute ? 0.0f : std::max(s.volume, 0.0f));
    alSourcef(src, AL_PITCH, std::clamp(s.pitch, 0.05f, 10.0f));
    alSourcef(src, AL_REFERENCE_DISTANCE, std::max(s.minDistance, 0.01f));
    alSourcef(src, AL_MAX_DISTANCE, std::max(s.maxDistance, s.minDistance));
    alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
    float p[3] = {0, 0, 0}, vel[3] = {0, 0, 0};
    // There is no partial blend: below 0.5 the source sits at the listener's own position, without
    // direction or distance fading.
    if (s.spatialBlend < 0.5f) {
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    } else {
        alSourcei(src, AL_SOURCE_RELATIVE, AL_FALSE);
        Vec3 pos = s.transform().position();
        alVec(pos, p);
        if (v) {
            // Moving 0.5 units in 0.02 s at a dopplerLevel of 1 gives a speed of 25. A dt of 0, as
            // on a start, only records the position.
            if (v->hasPos && dt > 0) alVec((pos - v->lastPos) / dt * s.dopplerLevel, vel);
            v->lastPos = pos;
            v->hasPos = true;
        }
    }
    alSourcefv(src, AL_POSITION, p);
    alSourcefv(src, AL_VELOCITY, vel);
}

void OpenAlBackend::startVoice(AudioSource& s, Voice& v) {
    unsigned buf = bufferFor(s.clip);
    // The source must be stopped first, since a buffer cannot be swapped while it plays.
    alSourceStop(v.source);
    v.suspended = false;
    if (!buf) return;
    v.clip = s.clip.get();
    alSourcei(v.source, AL_BUFFER, ALint(buf));
    alSourcei(v.source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    applyParams(s, v.source, 0, &v);
    float len = s.clip->length();
    float at = s.time();
    // For a 2 s clip, a time of 5.5 s becomes 1.5 s when looping and 0 otherwise.
    if (len > 0 && at >= len) at = s.loop ? std::fmod(at, len) : 0;
    alSourcef(v.source, AL_SEC_OFFSET, at);
    alSourcePlay(v.source);
}

void OpenAlBackend::play(AudioSource& s) {
    alcMakeContextCurrent(ctxOf(context_));
    startVoice(s, voiceFor(s));
}

void OpenAlBackend::stop(AudioSource& s) {
    auto it = voices_.find(&s);
    if (it == voices_.end()) return;
    alSourceStop(it->second.source);
    // Clearing the flag keeps update from treating the stopped voice as one to resume.
    it->second.suspended = false;
}

void OpenAlBackend::playOneShot(AudioSource& s, const ClipPtr& clip, float volumeScale) {
    unsigned buf = bufferFor(clip);
    if (!buf) return;
    unsigned src = 0;
    for (unsigned o : oneShots_) {
        ALint st = 0;
        alGetSourcei(o, AL_SOURCE_STATE, &st);
        if (st != AL_PLAYING) {
            src = o;
            break;
        }
    }
    if (!src) {
        if (oneShots_.size() < 24) {
            alGenSources(1, &src);
            oneShots_.push_back(src);
        } else {
            // Every voice busy: the oldest gives way.
            src = oneShots_.front();
            // Moves the taken voice to the back, so the next call that finds all of them busy
            // takes a different one.
            std::rotate(oneShots_.begin(), oneShots_.begin() + 1, oneShots_.end());
        }
    }
    alSourceStop(src);
    alSourcei(src, AL_BUFFER, ALint(buf));
    alSourcei(src, AL_LOOPING, AL_FALSE);
    // Position is set only here: update does not touch one-shots, so they stay where they began.
    applyParams(s, src, 0, nullptr);
    // Must follow applyParams, which sets the gain without the scale: volume 0.8 at scale 0.5
    // gives 0.4.
    alSourcef(src, AL_GAIN, s.mute ? 0.0f : std::max(s.volume * volumeScale, 0.0f));
    alSourcePlay(src);
}

// Must run before the AudioSource is destroyed, because voices_ is keyed by its address and update
// calls through that pointer.
void OpenAlBackend::forget(AudioSource& s) {
    auto it = voices_.find(&s);
    if (it == voices_.end()) return;
    alSourceStop(it->second.source);
    alDeleteSources(1, &it->second.source);
    voices_.erase(it);
}

void OpenAlBackend::update(const std::vector<AudioSource*>& playing, const Vec3& listenerPos,
                           const Quat& listenerRot, float listenerVolume, float dt) {
    alcMakeContextCurrent(ctxOf(context_));
    alListenerf(AL_GAIN, std::max(listenerVolume, 0.0f));
    float p[3], vel[3] = {0, 0, 0}, ori[6];
    alVec(listenerPos, p);
    if (hasListener_ && dt > 0) alVec((listenerPos - lastListener_) / dt, vel);
    lastListener_ = listenerPos;
    hasListener_ = true;
    // OpenAL wants forward then up in one array of six. An unrotated listener gives (0, 0, -1) and
    // (0, 1, 0) after the mirroring.
    alVec(listenerRot * Vec3(0, 0, 1), ori);
    alVec(listenerRot * Vec3(0, 1, 0), ori + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_VELOCITY, vel);
    alListenerfv(AL_ORIENTATION, ori);

    std::set<const AudioSource*> live(playing.begin(), playing.end());
    for (auto* s : playing) {
        Voice& v = voiceFor(*s);
        // A restart picks up at the source's own time, so a suspended voice continues from there.
        if (v.suspended || v.clip != s->clip.get())
            startVoice(*s, v);
        else
            applyParams(*s, v.source, dt, &v);
    }
    for (auto& [src, v] : voices_) {
        if (live.count(src)) continue;
        ALint st = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &st);
        if (st == AL_PLAYING) {
            // Still playing in the scene (the listener is paused): resume later where it stands.
            alSourceStop(v.source);
            v.suspended = src->isPlaying();
        }
    }
    if (loopback_ && mixOnUpdate && dt > 0) {
        // The fraction of a frame is carried over: at 44100 Hz a dt of 0.016 is 705.6 frames, so
        // 705 are mixed now and 0.6 is added to the next update.
        mixCarry_ += dt * float(rate_);
        int frames = int(mixCarry_);
        mixCarry_ -= float(frames);
        // The samples are discarded; mixing is what moves loopback voices forward so that they can
        // finish. A long dt is capped at one second of sound.
        if (frames > 0) render(std::min(frames, rate_));
    }
}

}  // namespace tv::al
