/*
 * Scoped enum of single-bit values with the operators needed to collect several problems in one
 * value and test for each.
 */
#pragma once
// Problems found before a cloud request; the values combine as bit flags.
#include <cstdint>

namespace tv {

enum class PlayServiceError : std::uint8_t {
    None = 0,
    Timeout = 1,
    NotAuthenticated = 2,
    SaveGameNotEnabled = 4,
    CloudSaveNameNotSet = 8,
};

constexpr PlayServiceError operator|(PlayServiceError a, PlayServiceError b) {
    return static_cast<PlayServiceError>(static_cast<std::uint8_t>(a) |
                                         static_cast<std::uint8_t>(b));
}
constexpr PlayServiceError operator&(PlayServiceError a, PlayServiceError b) {
    return static_cast<PlayServiceError>(static_cast<std::uint8_t>(a) &
                                         static_cast<std::uint8_t>(b));
}
constexpr PlayServiceError& operator|=(PlayServiceError& a, PlayServiceError b) {
    return a = a | b;
}
// True when the two values share a bit: for v = 2 | 8 = 10, testing 8 gives true and 4 gives
// false. Testing for None gives false.
constexpr bool hasFlag(PlayServiceError v, PlayServiceError f) {
    return (v & f) != PlayServiceError::None;
}

}  // namespace tv
