/*
 * Simulates particles on the CPU and turns them into billboard instances for the particle pass.
 * Each frame the world steps one simulation per active system, which ages and moves its particles,
 * drops the expired ones and then emits new ones. Collecting afterwards derives size, colour and
 * opacity from each particle's age without changing the simulation, and sorts the results into
 * blended and additive lists.
 */
#include "platform/backends/sdl_gl/particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tv::gl {

using Kind = ParticleSystem::Settings::Kind;

namespace {
// Draws points in a cube and keeps those inside the unit ball, so directions are even rather than
// bunched towards the corners. About 52% of draws pass; the lower bound avoids dividing by almost
// zero.
Vec3 randomUnit(Random& r) {
    for (;;) {
        Vec3 v(r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f));
        float l = glm::length(v);
        if (l > 1e-3f && l <= 1) return v / l;
    }
}
}  // namespace

void ParticleSim::spawn(const ParticleSystem& ps, int n, int cap) {
    const auto& s = ps.settings;
    const Transform& t = ps.transform();
    const Vec3 origin = t.position();
    // The cap counts particles already alive; whatever does not fit is lost, not queued.
    for (int k = 0; k < n && int(parts_.size()) < cap; ++k) {
        P p;
        p.age = 0;
        // The floor keeps lifetimes above zero, since append() divides by them.
        p.life = std::max(0.05f, s.startLifetime * rng_.Range(0.8f, 1.2f));
        p.size = s.startSize * rng_.Range(0.8f, 1.2f);
        p.color = s.startColor;
        p.pos = origin;
        switch (s.kind) {
            case Kind::Smoke:
                p.vel = (t.up() * 0.6f + randomUnit(rng_) * 0.5f) * s.startSpeed;
                p.pos += randomUnit(rng_) * s.startSize * 0.3f;
                break;
            case Kind::Fire:
                // Fire rises along the world's up axis however the emitter is tilted, while smoke
                // follows the emitter's own.
                p.vel = (Vec3(0, 1, 0) + randomUnit(rng_) * 0.25f) * s.startSpeed;
                p.pos += randomUnit(rng_) * s.startSize * 0.4f;
                break;
            case Kind::Dirt:
            case Kind::Spark:
                // The random part is shorter than the forward vector, so the sum is never zero and
                // stays within about 37 degrees of forward.
                p.vel = glm::normalize(t.forward() + randomUnit(rng_) * 0.6f) * s.startSpeed *
                        rng_.Range(0.6f, 1.1f);
                break;
            case Kind::Rain: {
                // Rain falls in a box around the emitter, which follows the camera.
                p.pos += Vec3(rng_.Range(-25.0f, 25.0f), rng_.Range(0.0f, 14.0f),
                              rng_.Range(-25.0f, 25.0f));
                p.vel = Vec3(0.6f, -1, 0.2f) * s.startSpeed;
                break;
            }
        }
        parts_.push_back(p);
    }
}

void ParticleSim::step(ParticleSystem& ps, float dt, float budget) {
    kind_ = ps.settings.kind;
    // A positive maximum keeps at least one particle however small the budget: 50 at 0.5 gives 25,
    // 1 at 0.3 gives 1. A lower cap stops new particles but removes none.
    const int cap = ps.settings.maxParticles <= 0
                        ? 0
                        : std::max(1, int(std::lround(float(ps.settings.maxParticles) * budget)));
    // Taken before the pause check, so a burst requested during a pause is dropped rather than
    // released on resuming.
    const int burst = ps.pendingBurst;
    ps.pendingBurst = 0;
    if (ps.isPaused()) return;
    const auto& s = ps.settings;
    for (auto& p : parts_) {
        p.age += dt;
        float drag = (kind_ == Kind::Smoke || kind_ == Kind::Fire) ? 1.2f : 0.1f;
        // The floor stops a long step from reversing the motion: drag 1.2 over one second would
        // otherwise give a factor of -0.2.
        p.vel *= std::max(0.0f, 1 - drag * dt);
        p.vel.y -= s.gravity * 9.81f * dt;
        if (kind_ == Kind::Smoke || kind_ == Kind::Fire) p.vel.y += 0.8f * dt;
        p.pos += p.vel * dt;
    }
    // Expired particles go before spawning, which frees their room under the cap; new ones first
    // age in the next step.
    std::erase_if(parts_, [](const P& p) { return p.age >= p.life; });
    if (burst > 0) spawn(ps, burst, cap);
    if (ps.isEmitting() && s.emissionRate > 0) {
        // Carries the fraction between steps: a rate of 30 at 1/60 s adds 0.5, so one particle
        // appears every second step.
        carry_ += s.emissionRate * dt;
        int n = int(carry_);
        carry_ -= float(n);
        spawn(ps, n, cap);
    } else {
        carry_ = 0;
    }
}

void ParticleSim::append(std::vector<ParticleInstance>& blended,
                         std::vector<ParticleInstance>& additive) const {
    for (const P& p : parts_) {
        float u = std::clamp(p.age / p.life, 0.0f, 1.0f);
        ParticleInstance q{};
        float size = p.size, alpha = p.color.a, stretch = 1, shape = 0;
        Color c = p.color;
        switch (kind_) {
            case Kind::Smoke:
                size *= 1 + 1.6f * u;
                // Fades in over the first tenth of life, then out: the factor is 0.14 at birth,
                // 0.63 at u = 0.1 and 0 at the end.
                alpha *= (1 - u) * std::min(1.0f, u * 8 + 0.2f) * 0.7f;
                break;
            case Kind::Fire:
                size *= 1 - 0.6f * u;
                // Blue fades fastest, then green, so the flame reddens with age.
                c = Color(c.r, c.g * (1 - 0.6f * u), c.b * (1 - u), c.a);
                alpha *= 1 - u;
                break;
            case Kind::Dirt:
                alpha *= 1 - u * u;
                break;
            case Kind::Spark:
                size *= 1 - 0.7f * u;
                alpha *= 1 - u;
                shape = 2;
                break;
            case Kind::Rain:
                stretch = 18;
                shape = 1;
                alpha *= 0.55f;
                break;
        }
        q.posSize[0] = p.pos.x;
        q.posSize[1] = p.pos.y;
        q.posSize[2] = p.pos.z;
        q.posSize[3] = size;
        q.color[0] = c.r;
        q.color[1] = c.g;
        q.color[2] = c.b;
        q.color[3] = alpha;
        q.params[0] = stretch;
        // The particle pass picks out rain by this value, between 0.5 and 1.5, to light it by the
        // lamps.
        q.params[1] = shape;
        (kind_ == Kind::Fire || kind_ == Kind::Spark ? additive : blended).push_back(q);
    }
}

void ParticleWorld::step(Scene& scene, float dt, float budget) {
    std::unordered_set<std::uint64_t> seen;
    for (auto* ps : scene.FindObjectsOfType<ParticleSystem>()) {
        if (!ps->isActiveAndEnabled()) continue;
        // Slot in the high half, generation in the low: slot 5, generation 2 gives 0x500000002. A
        // reused slot with a new generation thus starts a fresh simulation.
        std::uint64_t key = (std::uint64_t(ps->handleSlot()) << 32) | ps->handleGen();
        seen.insert(key);
        sims_[key].step(*ps, dt, budget);
    }
    // Systems not visited in this step are forgotten, so one that is enabled again starts empty.
    std::erase_if(sims_, [&](const auto& kv) { return !seen.count(kv.first); });
}

void ParticleWorld::collect(std::vector<ParticleInstance>& blended,
                            std::vector<ParticleInstance>& additive) const {
    for (auto& [k, s] : sims_) s.append(blended, additive);
}

std::size_t ParticleWorld::alive() const {
    std::size_t n = 0;
    for (auto& [k, s] : sims_) n += s.alive();
    return n;
}

}  // namespace tv::gl
