#pragma once
// The platform's millisecond tick count, the one source every random generator seeds from.
#include <atomic>
#include <cstdint>
#include <optional>

namespace tv {

class Clock {
  public:
    // Milliseconds since start (wrapping in 32 bits as the tick counter does).
    // A fixed clock returns its value and advances one millisecond per read, so
    // generators created together differ, reproducibly. Read from the scene whose code runs
    // (see Own), else the newest live scene's clock, else the process clock.
    static std::uint32_t tickCount();
    // The process clock, which every scene made from now on starts from.
    static void fix(std::uint32_t ms);
    static void unfix();
    static bool fixed();
    // Wall-clock seconds since start, for measurements only (never for game logic).
    static double realSeconds();

    // A scene's own clock (Scene::clock()). It starts from the process clock's state when the
    // scene is made, takes the reads of the scene's frames, builds and shutdown, and hands its
    // state back when the scene goes: scenes one after another read one sequence, as one clock
    // would, and two scenes at once never shift each other's seeds.
    class Own {
      public:
        Own();
        ~Own();
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;
        void fix(std::uint32_t ms);
        void unfix();
        bool fixed() const { return fixed_.load(); }
        std::uint32_t read();

      private:
        std::atomic<bool> fixed_{false};
        std::atomic<std::uint32_t> value_{0};
    };
    // While it lives, this thread's reads go to `clock`.
    class Use {
      public:
        explicit Use(Own& clock);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

      private:
        Own* previous_;
    };
};

}  // namespace tv
