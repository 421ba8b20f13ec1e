// The golden figure of the simulation: a hash of an autoplay run's poses and summaries for a
// fixed seed. Any change to what the game simulates (physics, vehicles, pilots, spawning, the
// city, the order things are made or stepped in) changes it. Release and sanitizer builds
// agree bit for bit (no fast math, no FMA on the build's target), so one figure serves both.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/autoplay.h"
#include "platform/physics.h"

using namespace tv;

namespace {

// Update on purpose only: when a change is meant to alter the simulation, run this test,
// put the figure it prints here and say so in the commit message ("golden figure updated:
// why").
constexpr std::uint64_t kGoldenFigure = 0x338c5d29f2cc71beull;

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    void floats(const float* f, std::size_t n) { bytes(f, n * sizeof(float)); }
    void vec(const Vec3& v) { floats(&v.x, 1), floats(&v.y, 1), floats(&v.z, 1); }
};

}  // namespace

TEST(GoldenSimulation, AutoplayRunMatchesItsFigure) {
    AutoplayConfig cfg;
    cfg.seed = 7;
    cfg.spawns = 25;
    cfg.trips = 25;
    Fnv poses;
    long frame = 0, bodies = 0;
    cfg.onFrame = [&](const Scene& scene) {
        // Every tenth frame: every moving body's pose and velocity, in the scene's order.
        if (++frame % 10 != 0) return;
        for (const Rigidbody* rb : scene.FindObjectsOfType<Rigidbody>()) {
            const Transform& t = rb->transform();
            const Quat q = t.rotation();
            poses.vec(t.position());
            poses.floats(&q.x, 1), poses.floats(&q.y, 1), poses.floats(&q.z, 1),
                poses.floats(&q.w, 1);
            poses.vec(rb->velocity());
            ++bodies;
        }
    };
    const AutoplayResult r = playAutoplay(cfg);
    ASSERT_FALSE(r.stalled);
    ASSERT_FALSE(r.runs.empty());
    ASSERT_GT(bodies, 1000) << "the hash saw almost no vehicles";
    Fnv all = poses;
    for (const RunSummary& s : r.runs) {
        const std::string line = formatSummary(s, true, false);
        all.bytes(line.data(), line.size());
    }
    all.bytes(&r.frames, sizeof r.frames);
    char figure[32];
    std::snprintf(figure, sizeof figure, "0x%016" PRIx64 "ull", all.h);
    EXPECT_EQ(all.h, kGoldenFigure)
        << "The simulation changed: this run's figure is " << figure << " (" << r.frames
        << " frames, " << bodies << " body poses; " << formatSummary(r.runs.back(), true, false)
        << "). If the change is meant to alter the simulation, set kGoldenFigure in "
           "tests/app/golden_sim_test.cpp to it and say so in the commit message; otherwise "
           "find what changed it.";
}
