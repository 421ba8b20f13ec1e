#pragma once
// A small, fully specified generator (xoshiro128**), so draws are identical on every
// platform and standard library: replays and seeded runs depend on that.
#include <cstdint>

namespace tv {

class Random {
  public:
    // Seeds from the platform's millisecond tick count.
    Random();
    explicit Random(std::uint32_t seed);

    void seed(std::uint32_t seed);
    std::uint32_t nextU32();
    // Uniform integer in [lo, hi); returns lo when hi <= lo.
    int Range(int lo, int hi);
    // Uniform float in [lo, hi].
    float Range(float lo, float hi);
    // Uniform integer in [0, n) for n > 0.
    int Next(int n) { return Range(0, n); }
    // Uniform float in [0, 1).
    float value();

    // Draws taken so far (tests check how many numbers an algorithm consumed).
    std::uint64_t draws() const { return draws_; }

  private:
    std::uint32_t s_[4];
    std::uint64_t draws_ = 0;
};

}  // namespace tv
