/*
 * Checks the random numbers behind the game and the clock that seeds them. A generator built
 * without a seed takes the clock's tick, and a fixed clock moves on by one at each read, so fixing
 * it makes every such seed predictable. The shuffles draw from a generator that belongs to the
 * calling thread and lives on between tests, so they are checked by differences in its draw count.
 * Each test that fixes the clock has to unfix it, since the setting outlives the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>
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
        // Scene b steps twice for each step of a, so a shared clock would leave gaps in both
        // lists. Here a reads 100 to 102 and b reads 500 to 505.
        b->step(0.02f);
        b->step(0.02f);
    }
    EXPECT_EQ(ta->seen, (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_EQ(tb->seen, (std::vector<std::uint32_t>{500, 501, 502, 503, 504, 505}));
    // With b gone first, a is the last scene. Its three reads left its clock at 103, which the
    // process then reads.
    b.reset();
    a.reset();
    EXPECT_EQ(Clock::tickCount(), 103u);
    Clock::unfix();
}

TEST(Random, RangeStaysInsideAndCoversTheInterval) {
    Random r(42);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i) {
        // The upper bound is excluded: 3 to 9 are seven values, one for each counter. The fatal
        // checks come before the index is used, so a bad value cannot write outside the vector.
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
    // Fixing the clock again rewinds it, so c2 and d2 get the seeds 5000 and 5001, just as c and d
    // did.
    Clock::fix(5000);
    Random c2, d2;
    Clock::unfix();
    EXPECT_NE(c.nextU32(), d.nextU32());
    Random c3(5000), d3(5001);
    EXPECT_EQ(c2.nextU32(), c3.nextU32());
    EXPECT_EQ(d2.nextU32(), d3.nextU32());
}

TEST(MyExtensions, ShufflesArePermutationsThatDrawLengthMinusOne) {
    auto& rng = MyExtensions::ThreadSafeRandom::ThisThreadsRandom();
    std::vector<int> arr(300);
    std::iota(arr.begin(), arr.end(), 0);
    auto before = rng.draws();
    MyExtensions::ShuffleArray(arr);
    EXPECT_EQ(rng.draws() - before, 299u);
    auto sorted = arr;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 300; ++i) ASSERT_EQ(sorted[i], i);
    EXPECT_FALSE(std::is_sorted(arr.begin(), arr.end()));

    std::vector<int> list(120);
    std::iota(list.begin(), list.end(), 0);
    before = rng.draws();
    MyExtensions::Shuffle(list);
    EXPECT_EQ(rng.draws() - before, 119u);
    // Only the first 120 entries of the sorted array are compared, and they are 0 to 119.
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), sorted.begin()));

    // With nothing to swap there must be no draw, and length minus one must not wrap round for an
    // empty list.
    for (std::size_t n : {0u, 1u}) {
        std::vector<int> small(n, 9);
        before = rng.draws();
        MyExtensions::Shuffle(small);
        MyExtensions::ShuffleArray(small);
        EXPECT_EQ(rng.draws(), before);
        EXPECT_EQ(small, std::vector<int>(n, 9));
    }
}

TEST(MyExtensions, EveryOrderOfThreeIsReached) {
    std::vector<int> counts(6, 0);
    for (int i = 0; i < 6000; ++i) {
        std::vector<int> v{0, 1, 2};
        MyExtensions::Shuffle(v);
        // Gives each order its own slot: the first element picks a pair and the order of the other
        // two picks within it. For example 2, 1, 0 lands in 2 * 2 + 1 = 5.
        counts[v[0] * 2 + (v[1] > v[2] ? 1 : 0)]++;
    }
    for (int c : counts) EXPECT_GT(c, 800);
}

TEST(MyExtensions, EachThreadHasItsOwnGeneratorSeededByTickAndThreadId) {
    Random* mainA = &MyExtensions::ThreadSafeRandom::ThisThreadsRandom();
    Random* mainB = &MyExtensions::ThreadSafeRandom::ThisThreadsRandom();
    EXPECT_EQ(mainA, mainB);
    Random* other = nullptr;
    std::uint32_t otherId = 0, firstDraw = 0;
    Clock::fix(123456);
    std::thread t([&] {
        other = &MyExtensions::ThreadSafeRandom::ThisThreadsRandom();
        otherId = MyExtensions::ThreadSafeRandom::ThreadId();
        // Drawn inside the thread, because its generator may end with it. After the join only the
        // address is compared.
        firstDraw = other->nextU32();
    });
    t.join();
    Clock::unfix();
    EXPECT_NE(other, mainA);
    EXPECT_NE(otherId, MyExtensions::ThreadSafeRandom::ThreadId());
    Random expected(123456u * 31u + otherId);
    EXPECT_EQ(firstDraw, expected.nextU32());
}

}  // namespace
