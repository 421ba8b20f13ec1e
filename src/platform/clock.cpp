/*
 * Serves ticks from the thread's current clock, else the newest live one, else the process-wide
 * state. Own takes that state when made and registers in g_live; Use redirects one thread by
 * swapping t_current. g_liveMutex guards the list.
 */
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace tv {
namespace {
const auto g_start = std::chrono::steady_clock::now();
std::atomic<bool> g_fixed{false};
std::atomic<std::uint32_t> g_fixedValue{0};
std::mutex g_liveMutex;
std::vector<Clock::Own*> g_live;  // the live scenes' clocks, oldest first
thread_local Clock::Own* t_current = nullptr;

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
std::uint32_t realTicks() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - g_start)
                  .count();
    return static_cast<std::uint32_t>(ms);
}
}  // namespace

std::uint32_t Clock::tickCount() {
    if (t_current) return t_current->read();
    {
        // Holding the lock during the read keeps the clock from finishing its destructor
        // meanwhile.
        std::lock_guard lock(g_liveMutex);
        if (!g_live.empty()) return g_live.back()->read();
    }
    if (g_fixed.load()) return g_fixedValue.fetch_add(1);
    return realTicks();
}
void Clock::fix(std::uint32_t ms) {
    // Value before flag: a reader that sees the flag set also sees the new value.
    g_fixedValue = ms;
    g_fixed = true;
}
void Clock::unfix() {
    g_fixed = false;
}
bool Clock::fixed() {
    return g_fixed.load();
}
double Clock::realSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

Clock::Own::Own() : fixed_(g_fixed.load()), value_(g_fixedValue.load()) {
    std::lock_guard lock(g_liveMutex);
    g_live.push_back(this);
}

Clock::Own::~Own() {
    if (fixed_.load()) g_fixedValue = value_.load();
    std::lock_guard lock(g_liveMutex);
    std::erase(g_live, this);
}

void Clock::Own::fix(std::uint32_t ms) {
    value_ = ms;
    fixed_ = true;
}
void Clock::Own::unfix() {
    fixed_ = false;
}
std::uint32_t Clock::Own::read() {
    return fixed_.load() ? value_.fetch_add(1) : realTicks();
}

// Keeping the previous clock lets uses nest; they must end in reverse order.
Clock::Use::Use(Own& clock) : previous_(t_current) {
    t_current = &clock;
}
Clock::Use::~Use() {
    t_current = previous_;
}

}  // namespace tv
