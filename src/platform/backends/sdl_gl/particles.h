#pragma once
// CPU simulation of the scene's particle systems as billboards, by kind. Purely visual:
// nothing in the game reads it, so it lives with the renderer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/random.h"
#include "platform/render.h"

namespace tv::gl {

struct ParticleInstance {
    float posSize[4];  // world position, size
    float color[4];
    float params[4];  // x: vertical stretch (rain), y: shape (0 soft, 1 streak, 2 spark)
};

class ParticleSim {
  public:
    // Emits (rate while emitting, pending bursts) and ages by dt; a paused system holds still.
    void step(ParticleSystem& ps, float dt, float budget);
    void append(std::vector<ParticleInstance>& blended,
                std::vector<ParticleInstance>& additive) const;
    std::size_t alive() const { return parts_.size(); }

  private:
    struct P {
        Vec3 pos, vel;
        float age, life, size;
        Color color;
    };
    void spawn(const ParticleSystem& ps, int n, int cap);
    ParticleSystem::Settings::Kind kind_ = ParticleSystem::Settings::Kind::Smoke;
    std::vector<P> parts_;
    float carry_ = 0;
    Random rng_;
};

// Every system of a scene, keyed by its handle; systems that are gone or hidden lose their
// particles.
class ParticleWorld {
  public:
    // budget: share of each system's maxParticles (quality).
    void step(Scene& scene, float dt, float budget);
    void collect(std::vector<ParticleInstance>& blended,
                 std::vector<ParticleInstance>& additive) const;
    std::size_t alive() const;

  private:
    std::unordered_map<std::uint64_t, ParticleSim> sims_;
};

}  // namespace tv::gl
