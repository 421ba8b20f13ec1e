// What the city costs: building it, a route query, an idle frame of the scene it fills, and
// a frame with kinematic boxes moving along its lanes against the same boxes on open ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/city.h"
#include "platform/physics.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace {

struct Bench {
    tv::Platform platform;
    std::unique_ptr<tv::Scene> scene;
    tv::City city;
    Bench(bool withCity) {
        scene = std::make_unique<tv::Scene>(platform);
        tv::installPlatformSystems(*scene);
        tv::installPhysics(*scene);
        if (withCity) {
            city = tv::buildCity(*scene);
        } else {
            // The same spawn points on bare ground, for comparison.
            tv::Platform p2;
            tv::Scene other(p2);
            tv::City c = tv::buildCity(other);
            tv::GameObject* ground = scene->CreateGameObject("Ground");
            auto* bc = ground->AddComponent<tv::BoxCollider>();
            bc->setCenter(tv::Vec3(-168, -0.5f, -57));
            bc->setSize(tv::Vec3(100, 1, 100));
            for (auto& sp : c.spawnPoints) {
                tv::GameObject* go = scene->CreateGameObject(sp->name());
                go->transform().setPositionAndRotation(sp->transform().position(),
                                                       sp->transform().rotation());
                city.spawnPoints.push_back(go);
            }
        }
    }
};

void BM_CityBuild(benchmark::State& state) {
    for (auto _ : state) {
        tv::Platform platform;
        tv::Scene scene(platform);
        tv::installPlatformSystems(scene);
        benchmark::DoNotOptimize(tv::buildCity(scene).triangles);
    }
}
BENCHMARK(BM_CityBuild)->Unit(benchmark::kMillisecond);

void BM_CityRoute(benchmark::State& state) {
    Bench b(true);
    const tv::RoadGraph& g = *b.city.roads;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& s = b.city.spawnPoints[i % b.city.spawnPoints.size()]->transform();
        const auto& f = b.city.finishPoints[(i * 7) % b.city.finishPoints.size()]->transform();
        tv::RoadGraph::RouteOptions opt;
        opt.heading = s.forward();
        benchmark::DoNotOptimize(g.route(s.position(), f.position(), opt).size());
        ++i;
    }
}
BENCHMARK(BM_CityRoute)->Unit(benchmark::kMicrosecond);

// One frame of 0.02 s (one fixed step) of the built city with nothing moving in it.
void BM_CityIdleFrame(benchmark::State& state) {
    Bench b(true);
    b.scene->step(0.02f);
    for (auto _ : state) b.scene->step(0.02f);
}
BENCHMARK(BM_CityIdleFrame)->Unit(benchmark::kMicrosecond);

// N kinematic vehicle-sized boxes driven along their lanes, one fixed step a frame; the
// city's static colliders against bare ground.
void kinematicFrame(benchmark::State& state, bool withCity) {
    Bench b(withCity);
    const int n = static_cast<int>(state.range(0));
    std::vector<tv::Rigidbody*> bodies;
    std::vector<tv::Vec3> starts, aheads;
    for (int i = 0; i < n; ++i) {
        const auto& sp = b.city.spawnPoints[static_cast<std::size_t>(i)]->transform();
        starts.push_back(sp.position());
        aheads.push_back(sp.forward());
        tv::GameObject* go = b.scene->CreateGameObject("Vehicle " + std::to_string(i));
        go->transform().setPositionAndRotation(sp.position(), sp.rotation());
        go->AddComponent<tv::BoxCollider>()->setSize(tv::Vec3(1.8f, 1.4f, 4.4f));
        auto* rb = go->AddComponent<tv::Rigidbody>();
        rb->setIsKinematic(true);
        bodies.push_back(rb);
    }
    b.scene->step(0.02f);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        const float along = 4.0f * std::fmod(t, 2.0f);  // back and forth on the spot's lane
        for (std::size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->MovePosition(starts[i] + aheads[i] * along);
        b.scene->step(0.02f);
    }
}
void BM_CityKinematicFrame(benchmark::State& state) {
    kinematicFrame(state, true);
}
void BM_OpenGroundKinematicFrame(benchmark::State& state) {
    kinematicFrame(state, false);
}
BENCHMARK(BM_CityKinematicFrame)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenGroundKinematicFrame)->Arg(25)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
