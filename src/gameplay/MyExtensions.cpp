#include "gameplay/MyExtensions.h"

#include <atomic>

#include "platform/scene.h"

namespace tv {
namespace {

std::atomic<std::uint32_t> g_nextThreadId{1};

// The scene's shuffle generator.
class SceneShuffles : public SceneSystem {
  public:
    explicit SceneShuffles(std::uint32_t seed) : random(seed) {}
    Random random;
};

}  // namespace

std::uint32_t MyExtensions::ThreadSafeRandom::ThreadId() {
    thread_local std::uint32_t id = g_nextThreadId.fetch_add(1);
    return id;
}

Random& MyExtensions::ThreadSafeRandom::ThisThreadsRandom(Scene& scene) {
    if (auto* s = scene.system<SceneShuffles>()) return s->random;
    const std::uint32_t seed = scene.clock().read() * 31u + ThreadId();
    return scene.emplaceSystem<SceneShuffles>(seed)->random;
}

}  // namespace tv
