#pragma once
// Sound sources and the listener. The state lives here, so a silent (headless) run keeps
// exactly what a source would do; a backend, when present, makes it heard.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<float> samples;  // mono, -1..1
    float length() const {
        return samples.empty() ? lengthOverride : float(samples.size()) / float(sampleRate);
    }
    float lengthOverride = 1.0f;  // for clips without samples (silent runs)
};
using ClipPtr = std::shared_ptr<const AudioClip>;

class AudioSource;

// Implemented by the sound backend; absent when silent.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual void play(AudioSource&) = 0;
    virtual void stop(AudioSource&) = 0;
    virtual void playOneShot(AudioSource&, const ClipPtr& clip, float volumeScale) = 0;
    virtual void forget(AudioSource&) = 0;
    // Once per frame: positions, pitch, volume of every playing source; listener pose.
    virtual void update(const std::vector<AudioSource*>& playing, const Vec3& listenerPos,
                        const Quat& listenerRot, float listenerVolume, float dt) = 0;
};

class AudioSource : public ComponentT<AudioSource> {
  public:
    AudioSource() = default;
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    ClipPtr clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;  // sources never play by themselves unless a builder asks
    float minDistance = 1;
    float maxDistance = 500;
    float dopplerLevel = 1;
    float spatialBlend = 1;  // 0 = 2D, 1 = 3D
    bool mute = false;

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    void PlayOneShot(const ClipPtr& c, float volumeScale = 1);
    bool isPlaying() const { return playing_; }
    // Playback position in seconds; settable to start elsewhere in the clip.
    float time() const { return time_; }
    void setTime(float t) { time_ = t < 0 ? 0 : t; }
    int oneShotCount() const { return oneShots_; }
    const ClipPtr& lastOneShot() const { return lastOneShot_; }

    void Awake() override;
    void OnDisable() override;

    // Advanced by the audio system each frame (real time; sound ignores the time scale).
    void advance(float dt);

  private:
    friend class AudioSystem;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    int oneShots_ = 0;
    ClipPtr lastOneShot_;
};

// Tracks every source of a scene and feeds the backend once per frame.
class AudioSystem : public SceneSystem {
  public:
    explicit AudioSystem(AudioBackend* backend = nullptr) : backend_(backend) {}
    void setBackend(AudioBackend* b) { backend_ = b; }
    AudioBackend* backend() const { return backend_; }
    void add(AudioSource* s);
    void remove(AudioSource* s);
    void afterLateUpdate(Scene& scene) override;
    // The object whose pose the listener takes (usually the main camera).
    Ref<GameObject> listener;
    bool paused = false;  // pauses every source (listener pause)

  private:
    AudioBackend* backend_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioSource*> playing_;
};

}  // namespace tv
