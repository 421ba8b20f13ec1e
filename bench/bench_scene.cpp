/*
 * Times a whole scene step of 1/60 s over 100 to 10000 objects, each turned by its component's
 * Update; the scene is built outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "platform/scene.h"

namespace {
class Spinner : public tv::ComponentT<Spinner> {
  public:
    void Update() override { transform().Rotate({0, 1, 0}); }
};

void BM_SceneFrame(benchmark::State& state) {
    tv::Platform platform;
    tv::Scene scene(platform);
    for (int i = 0; i < state.range(0); ++i) scene.CreateGameObject("o")->AddComponent<Spinner>();
    for (auto _ : state) scene.step(1.0f / 60.0f);
}
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(1000)->Arg(10000);
}  // namespace
