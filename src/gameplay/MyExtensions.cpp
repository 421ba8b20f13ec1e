/*
 * Keeps one random generator per thread, built on first use from the clock and a process-wide
 * thread counter.
 */
#include "gameplay/MyExtensions.h"

#include <atomic>
#include <memory>

#include "platform/clock.h"

namespace tv {
namespace {
std::atomic<std::uint32_t> g_nextThreadId{1};
thread_local std::unique_ptr<Random> t_random;
}  // namespace

std::uint32_t MyExtensions::ThreadSafeRandom::ThreadId() {
    thread_local std::uint32_t id = g_nextThreadId.fetch_add(1);
    return id;
}

Random& MyExtensions::ThreadSafeRandom::ThisThreadsRandom() {
    if (!t_random) {
        // Threads that start in the same clock tick still get different seeds, since their ids
        // differ.
        std::uint32_t seed = Clock::tickCount() * 31u + ThreadId();
        t_random = std::make_unique<Random>(seed);
    }
    return *t_random;
}

void MyExtensions::ThreadSafeRandom::Forget() {
    t_random.reset();
}

}  // namespace tv
