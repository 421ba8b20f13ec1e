#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "gameplay/MyExtensions.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/scene.h"

using namespace tv;

namespace {

// Reads the clock once a frame, as a component seeding a generator would.
class Ticks : public ComponentT<Ticks> {
  public:
    std::vector<std::uint32_t> seen;
    void Update() override { seen.push_back(Clock::tickCount()); }
};

// Two scenes stepped in turn each read their own fixed clock, as each would alone; the last
// scene to go hands its clock back, and the process goes on from there.
TEST(Clock, EachSceneReadsItsOwnClock) {
    Platform pa, pb;
    Clock::fix(100);
    auto a = std::make_unique<Scene>(pa);
    Clock::fix(500);
    auto b = std::make_unique<Scene>(pb);
    Ticks* ta = a->CreateGameObject("ticks")->AddComponent<Ticks>();
    Ticks* tb = b->CreateGameObject("ticks")->AddComponent<Ticks>();
    for (int i = 0; i < 3; ++i) {
        a->step(0.02f);
        b->step(0.02f);
        b->step(0.02f);
    }
    EXPECT_EQ(ta->seen, (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_EQ(tb->seen, (std::vector<std::uint32_t>{500, 501, 502, 503, 504, 505}));
    b.reset();
    a.reset();
    EXPECT_EQ(Clock::tickCount(), 103u);
    Clock::unfix();
}

TEST(Random, RangeStaysInsideAndCoversTheInterval) {
    Random r(42);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        int v = r.Range(3, 10);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 10);
        seen[v - 3]++;
    }
    for (int c : seen) EXPECT_GT(c, 800);  // ~1000 each
    EXPECT_EQ(r.Range(5, 5), 5);
    for (int i = 0; i < 1000; ++i) {
        float f = r.value();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

TEST(Random, SameSeedSameSequenceAndClockSeedsDiffer) {
    Random a(7), b(7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(a.nextU32(), b.nextU32());
    Clock::fix(5000);
    Random c, d;  // a fixed clock still advances one millisecond per read
    Clock::fix(5000);
    Random c2, d2;
    Clock::unfix();
    EXPECT_NE(c.nextU32(), d.nextU32());
    Random c3(5000), d3(5001);
    EXPECT_EQ(c2.nextU32(), c3.nextU32());
    EXPECT_EQ(d2.nextU32(), d3.nextU32());
}

TEST(MyExtensions, ShufflesArePermutationsThatDrawLengthMinusOne) {
    Random rng(2024);
    std::vector<int> arr(300);
    std::iota(arr.begin(), arr.end(), 0);
    auto before = rng.draws();
    MyExtensions::ShuffleArray(std::span<int>(arr), rng);
    EXPECT_EQ(rng.draws() - before, 299u);
    auto sorted = arr;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 300; ++i) ASSERT_EQ(sorted[i], i);
    EXPECT_FALSE(std::is_sorted(arr.begin(), arr.end()));

    std::vector<int> list(120);
    std::iota(list.begin(), list.end(), 0);
    before = rng.draws();
    MyExtensions::Shuffle(list, rng);
    EXPECT_EQ(rng.draws() - before, 119u);
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), sorted.begin()));

    for (std::size_t n : {0u, 1u}) {
        std::vector<int> small(n, 9);
        before = rng.draws();
        MyExtensions::Shuffle(small, rng);
        MyExtensions::ShuffleArray(std::span<int>(small), rng);
        EXPECT_EQ(rng.draws(), before);
        EXPECT_EQ(small, std::vector<int>(n, 9));
    }
}

TEST(MyExtensions, EveryOrderOfThreeIsReached) {
    Random rng(99);
    std::vector<int> counts(6, 0);
    for (int i = 0; i < 6000; ++i) {
        std::vector<int> v{0, 1, 2};
        MyExtensions::Shuffle(v, rng);
        counts[v[0] * 2 + (v[1] > v[2] ? 1 : 0)]++;
    }
    for (int c : counts) EXPECT_GT(c, 800);
}

// Shuffles a list every frame with its scene's generator, as the spawner does at a run start.
class Shuffles : public ComponentT<Shuffles> {
  public:
    std::vector<std::vector<int>> seen;
    void Update() override {
        std::vector<int> v(12);
        std::iota(v.begin(), v.end(), 0);
        MyExtensions::Shuffle(scene(), v);
        seen.push_back(v);
    }
};

// Two scenes stepped in turn each shuffle with their own generator, seeded from their own
// clock, and draw what each would draw alone.
TEST(MyExtensions, EachSceneShufflesWithItsOwnGenerator) {
    const std::uint32_t id = MyExtensions::ThreadSafeRandom::ThreadId();
    auto alone = [](std::uint32_t clock, int frames) {
        Platform p;
        Clock::fix(clock);
        Scene s(p);
        Shuffles* sh = s.CreateGameObject("shuffles")->AddComponent<Shuffles>();
        for (int i = 0; i < frames; ++i) s.step(0.02f);
        return sh->seen;
    };
    const auto soloA = alone(700, 3), soloB = alone(900, 6);

    Platform pa, pb;
    Clock::fix(700);
    auto a = std::make_unique<Scene>(pa);
    Clock::fix(900);
    auto b = std::make_unique<Scene>(pb);
    Shuffles* sa = a->CreateGameObject("shuffles")->AddComponent<Shuffles>();
    Shuffles* sb = b->CreateGameObject("shuffles")->AddComponent<Shuffles>();
    for (int i = 0; i < 3; ++i) {
        a->step(0.02f);
        b->step(0.02f);
        b->step(0.02f);
    }
    EXPECT_EQ(sa->seen, soloA);
    EXPECT_EQ(sb->seen, soloB);
    EXPECT_NE(&MyExtensions::ThreadSafeRandom::ThisThreadsRandom(*a),
              &MyExtensions::ThreadSafeRandom::ThisThreadsRandom(*b));

    // Seeded from the scene's clock at the first shuffle and the thread's id.
    Random seeded(700u * 31u + id);
    std::vector<int> first(12);
    std::iota(first.begin(), first.end(), 0);
    MyExtensions::Shuffle(first, seeded);
    EXPECT_EQ(sa->seen.front(), first);
    b.reset();
    a.reset();
    Clock::unfix();
}

}  // namespace
