/*
 * Expands a 32-bit seed into four state words and draws integers and floats from them. The Range
 * overloads and value count one draw per call, however many words they take from nextU32, which
 * itself counts none.
 */
#include "platform/random.h"

#include "platform/clock.h"

namespace tv {
namespace {
// k must lie in 1..31: at 0 the right shift would be by 32, which is undefined.
std::uint32_t rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
std::uint32_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}
}  // namespace

Random::Random() : Random(Clock::tickCount()) {}
Random::Random(std::uint32_t s) {
    seed(s);
}

void Random::seed(std::uint32_t s) {
    std::uint64_t x = s;
    for (auto& w : s_) w = splitmix(x);
    // An all-zero state would stay zero for good, as the steps are only xors, shifts and
    // rotations.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
    draws_ = 0;
}

std::uint32_t Random::nextU32() {
    const std::uint32_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

int Random::Range(int lo, int hi) {
    ++draws_;
    if (hi <= lo) return lo;
    const std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(hi) - lo);
    // Lemire's multiply-shift with rejection: exactly uniform.
    std::uint64_t m = std::uint64_t(nextU32()) * span;
    std::uint32_t l = static_cast<std::uint32_t>(m);
    if (l < span) {
        // This is 2^32 mod span, the number of low values to reject: 6 for a span of 10.
        const std::uint32_t t = (0u - span) % span;
        while (l < t) {
            m = std::uint64_t(nextU32()) * span;
            l = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<int>(lo + static_cast<std::int64_t>(m >> 32));
}

float Random::value() {
    ++draws_;
    return static_cast<float>(nextU32() >> 8) * (1.0f / 16777216.0f);
}

float Random::Range(float lo, float hi) {
    ++draws_;
    // Dividing by 2^24 - 1 lets the top draw reach hi; value() divides by 2^24 and stays below 1.
    const float u = static_cast<float>(nextU32() >> 8) * (1.0f / 16777215.0f);
    return lo + (hi - lo) * u;
}

}  // namespace tv
