#pragma once
// The platform's millisecond tick count, the one source every random generator seeds from.
#include <cstdint>
#include <optional>

namespace tv {

class Clock {
  public:
    // Milliseconds since start (wrapping in 32 bits as the tick counter does).
    // A fixed clock returns its value and advances one millisecond per read, so
    // generators created together differ, reproducibly.
    static std::uint32_t tickCount();
    static void fix(std::uint32_t ms);
    static void unfix();
    static bool fixed();
    // Wall-clock seconds since start, for measurements only (never for game logic).
    static double realSeconds();
};

}  // namespace tv
