#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace tv {
namespace {
const auto g_start = std::chrono::steady_clock::now();
std::atomic<bool> g_fixed{false};
std::atomic<std::uint32_t> g_fixedValue{0};
}  // namespace

std::uint32_t Clock::tickCount() {
    if (g_fixed.load()) return g_fixedValue.fetch_add(1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - g_start)
                  .count();
    return static_cast<std::uint32_t>(ms);
}
void Clock::fix(std::uint32_t ms) {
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

}  // namespace tv
