// A vehicle that ends its trip where a spawn point is, and the next vehicle spawned there:
// between the spawn and the trip's start the earlier one still stands on the point, and the
// touch is the spawn's doing, not a crash. Found by autoplay, where it lost every replay.
#include <gtest/gtest.h>

#include "run_fixture.h"

using namespace tv;

namespace {

TEST(RunSpawnOverlap, ANewVehicleSpawnedOntoAStandingOneDoesNotCrash) {
    tvtest::RunWorld w(tvtest::boxVehicles());
    w.start();
    spawner& sp = w.sp();
    // Only small spawn points left, so the next spawn takes the next one of them.
    sp.maxBig = 0;
    ASSERT_GT(sp.maxSmall, 0);
    const GameObject* next =
        sp.smallSpawners[static_cast<std::size_t>(sp.maxmaxSmall - sp.maxSmall)].get();
    ASSERT_NE(next, nullptr);
    const Vec3 spot = next->transform().position();

    // The trip ends right on that point: the finish is moved there and the vehicle with it.
    GameObject* first = w.veh();
    w.L.finishLight->transform().setPosition(spot);
    w.body()->setPosition(spot + Vec3(0, 0.3f, 0));
    w.body()->setVelocity(Vec3(0));
    w.stepUntil([&] { return w.run().startCountDown && w.veh() != first; });
    ASSERT_EQ(w.run().lateVehConter, 1);
    EXPECT_LT(glm::length(w.veh()->transform().position() - spot), 1.5f)
        << "the new vehicle stands where the finished one stopped";

    w.seconds(1.0f);
    EXPECT_FALSE(w.run().lose);
    EXPECT_EQ(w.pref("crashDeaths"), 0);
    EXPECT_EQ(w.run().score, 100) << "the finished trip's points, nothing taken back";
}

}  // namespace
