#pragma once
// In-place shuffles and one generator per thread.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "platform/random.h"

namespace tv {

struct MyExtensions {
    struct ThreadSafeRandom {
        // The calling thread's generator, created on first use and seeded from
        // tick count * 31 + the thread's numeric id (32-bit wrapping).
        static Random& ThisThreadsRandom();
        // Drops the calling thread's generator; the next use seeds a new one from the clock.
        // For a new game in the same process (autoplay sessions), which must not carry on
        // the last one's draws.
        static void Forget();
        // The numeric id used in the seed (1 for the first thread that asks, then 2, ...).
        static std::uint32_t ThreadId();
    };

    // Fisher–Yates from the back: exactly count - 1 draws.
    template <class List>
    static void Shuffle(List& list) {
        auto n = static_cast<int>(list.size());
        while (n > 1) {
            int k = ThreadSafeRandom::ThisThreadsRandom().Next(n);
            n -= 1;
            using std::swap;
            swap(list[k], list[n]);
        }
    }

    template <class T>
    static void ShuffleArray(std::span<T> arr) {
        for (auto n = static_cast<int>(arr.size()); n > 1; --n) {
            int k = ThreadSafeRandom::ThisThreadsRandom().Next(n);
            using std::swap;
            swap(arr[k], arr[n - 1]);
        }
    }
    template <class T, std::size_t N>
    static void ShuffleArray(T (&arr)[N]) {
        ShuffleArray(std::span<T>(arr, N));
    }
    template <class T>
    static void ShuffleArray(std::vector<T>& arr) {
        ShuffleArray(std::span<T>(arr.data(), arr.size()));
    }
};

}  // namespace tv
