/*
 * Moves sound sources through their playing, paused and stopped states and keeps their playback
 * clocks, with or without a backend to make them heard. A source joins the scene's audio system in
 * Awake and leaves it in its destructor, telling the backend first so that it can drop what it
 * holds. After LateUpdate the system advances the sources by unscaled time and hands the backend
 * the ones still playing.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace tv {

namespace {
AudioSystem* systemOf(Scene& s) {
    return s.system<AudioSystem>();
}
}  // namespace

// Playback state and the one-shot record are left out, so a copy starts stopped at time zero and
// registers itself in its own Awake.
AudioSource::AudioSource(const AudioSource& o)
    : ComponentT<AudioSource>(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      minDistance(o.minDistance),
      maxDistance(o.maxDistance),
      dopplerLevel(o.dopplerLevel),
      spatialBlend(o.spatialBlend),
      mute(o.mute) {}

AudioSource::~AudioSource() {
    if (awoken()) {
        if (auto* sys = systemOf(scene())) {
            if (sys->backend()) sys->backend()->forget(*this);
            sys->remove(this);
        }
    }
}

void AudioSource::Awake() {
    if (auto* sys = systemOf(scene())) sys->add(this);
    if (playOnAwake && enabled()) Play();
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;  // a disabled source cannot play
    playing_ = true;
    paused_ = false;
    if (auto* sys = systemOf(scene()); sys && sys->backend()) sys->backend()->play(*this);
}

void AudioSource::Stop() {
    if (!playing_ && !paused_) return;
    playing_ = false;
    paused_ = false;
    time_ = 0;
    if (auto* sys = systemOf(scene()); sys && sys->backend()) sys->backend()->stop(*this);
}

void AudioSource::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
    // time_ stays, so UnPause goes on from the same position; Stop is what rewinds.
    if (auto* sys = systemOf(scene()); sys && sys->backend()) sys->backend()->stop(*this);
}

void AudioSource::UnPause() {
    if (!paused_ || !isActiveAndEnabled()) return;
    paused_ = false;
    playing_ = true;
    if (auto* sys = systemOf(scene()); sys && sys->backend()) sys->backend()->play(*this);
}

void AudioSource::PlayOneShot(const ClipPtr& c, float volumeScale) {
    if (!c || !isActiveAndEnabled()) return;
    ++oneShots_;
    lastOneShot_ = c;
    if (auto* sys = systemOf(scene()); sys && sys->backend())
        sys->backend()->playOneShot(*this, c, volumeScale);
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::advance(float dt) {
    if (!playing_) return;
    time_ += dt * std::max(pitch, 0.0f);
    float len = clip ? clip->length() : 0;
    // Without a length there is no end to reach: a one-time source stops at the first advance, a
    // looping one runs on.
    if (len <= 0) {
        if (!loop) playing_ = false;
        return;
    }
    if (time_ >= len) {
        // The overshoot is kept: 2.3 s into a 1 s clip wraps to 0.3 s.
        if (loop)
            time_ = std::fmod(time_, len);
        else {
            playing_ = false;
            time_ = 0;
        }
    }
}

void AudioSystem::add(AudioSource* s) {
    if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}
void AudioSystem::remove(AudioSource* s) {
    std::erase(sources_, s);
    std::erase(playing_, s);
}

void AudioSystem::afterLateUpdate(Scene& scene) {
    const float dt = scene.time().unscaledDeltaTime;
    // Rebuilt after advancing, so a source that ended this frame is already gone from the list the
    // backend gets.
    playing_.clear();
    if (!paused)
        for (auto* s : sources_) {
            s->advance(dt);
            if (s->isPlaying()) playing_.push_back(s);
        }
    if (backend_) {
        Vec3 lp(0);
        Quat lr(1, 0, 0, 0);
        if (auto* l = listener.get()) {
            lp = l->transform().position();
            lr = l->transform().rotation();
        }
        backend_->update(playing_, lp, lr, paused ? 0.f : scene.platform().listenerVolume, dt);
    }
}

}  // namespace tv
