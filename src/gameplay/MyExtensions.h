#pragma once
// In-place shuffles, and the generator each scene shuffles with.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/random.h"

namespace tv {

class Scene;

struct MyExtensions {
    struct ThreadSafeRandom {
        // The scene's generator, made on its first use and seeded from the scene's clock:
        // tick count * 31 + the numeric id of the asking thread (32-bit wrapping). A scene
        // runs on one thread; two scenes in one process never shift each other's draws, and
        // a new scene (a new game in the same process) starts afresh.
        static Random& ThisThreadsRandom(Scene& scene);
        // The numeric id used in the seed (1 for the first thread that asks, then 2, ...).
        static std::uint32_t ThreadId();
    };

    // Fisher–Yates from the back: exactly count - 1 draws.
    template <class List>
    static void Shuffle(List& list, Random& rng) {
        auto n = static_cast<int>(list.size());
        while (n > 1) {
            int k = rng.Next(n);
            n -= 1;
            using std::swap;
            swap(list[k], list[n]);
        }
    }
    template <class List>
    static void Shuffle(Scene& scene, List& list) {
        Shuffle(list, ThreadSafeRandom::ThisThreadsRandom(scene));
    }

    template <class T>
    static void ShuffleArray(std::span<T> arr, Random& rng) {
        for (auto n = static_cast<int>(arr.size()); n > 1; --n) {
            int k = rng.Next(n);
            using std::swap;
            swap(arr[k], arr[n - 1]);
        }
    }
    template <class T>
    static void ShuffleArray(Scene& scene, std::vector<T>& arr) {
        ShuffleArray(std::span<T>(arr.data(), arr.size()),
                     ThreadSafeRandom::ThisThreadsRandom(scene));
    }
    template <class T, std::size_t N>
    static void ShuffleArray(Scene& scene, T (&arr)[N]) {
        ShuffleArray(std::span<T>(arr, N), ThreadSafeRandom::ThisThreadsRandom(scene));
    }
};

}  // namespace tv
