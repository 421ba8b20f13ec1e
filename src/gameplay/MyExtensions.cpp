#include "gameplay/MyExtensions.h"

#include <atomic>
#include <memory>

#include "platform/clock.h"

namespace tv {
namespace {
std::atomic<std::uint32_t> g_nextThreadId{1};
}

std::uint32_t MyExtensions::ThreadSafeRandom::ThreadId() {
    thread_local std::uint32_t id = g_nextThreadId.fetch_add(1);
    return id;
}

Random& MyExtensions::ThreadSafeRandom::ThisThreadsRandom() {
    thread_local std::unique_ptr<Random> local;
    if (!local) {
        std::uint32_t seed = Clock::tickCount() * 31u + ThreadId();
        local = std::make_unique<Random>(seed);
    }
    return *local;
}

}  // namespace tv
