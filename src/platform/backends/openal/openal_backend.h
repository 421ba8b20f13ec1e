#pragma once
// Sound through OpenAL Soft. Without a sound card it falls back to the loopback device: the
// mix is computed (and can be read back, which the tests do) but goes nowhere.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace tv::al {

class OpenAlBackend : public AudioBackend {
  public:
    enum class Mode { DeviceOrLoopback, Loopback };
    // nullptr (and err set) when neither a device nor the loopback device opens.
    static std::unique_ptr<OpenAlBackend> open(Mode mode = Mode::DeviceOrLoopback,
                                               std::string* err = nullptr);
    ~OpenAlBackend() override;
    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    bool loopback() const { return loopback_; }
    int sampleRate() const { return rate_; }
    // Loopback only: mixes the next `frames` stereo frames (interleaved floats).
    std::vector<float> render(int frames);
    // With the loopback device in a running game, update() mixes the frame's time into
    // nothing so sources finish and one-shot voices free up; tests turn this off and call
    // render() themselves.
    bool mixOnUpdate = true;
    int playingVoices() const;

    void play(AudioSource& s) override;
    void stop(AudioSource& s) override;
    void playOneShot(AudioSource& s, const ClipPtr& clip, float volumeScale) override;
    void forget(AudioSource& s) override;
    void update(const std::vector<AudioSource*>& playing, const Vec3& listenerPos,
                const Quat& listenerRot, float listenerVolume, float dt) override;

  private:
    OpenAlBackend() = default;
    struct Voice {
        unsigned source = 0;
        const AudioClip* clip = nullptr;
        Vec3 lastPos{0};
        bool hasPos = false;
        bool suspended = false;  // stopped here because the source left the playing set
    };
    unsigned bufferFor(const ClipPtr& clip);
    Voice& voiceFor(AudioSource& s);
    void applyParams(const AudioSource& s, unsigned src, float dt, Voice* v);
    void startVoice(AudioSource& s, Voice& v);

    void* device_ = nullptr;
    void* context_ = nullptr;
    bool loopback_ = false;
    int rate_ = 44100;
    void (*renderSamples_)(void*, void*, int) = nullptr;
    std::map<const AudioClip*, std::pair<ClipPtr, unsigned>> buffers_;
    std::map<const AudioSource*, Voice> voices_;
    std::vector<unsigned> oneShots_;
    Vec3 lastListener_{0};
    bool hasListener_ = false;
    float mixCarry_ = 0;
};

}  // namespace tv::al
