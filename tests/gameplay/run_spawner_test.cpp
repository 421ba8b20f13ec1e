// The spawner: spawn points and finish points of a run, the recent-vehicle rule, the filling
// and the recycling phase.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "run_fixture.h"

namespace tvtest {
namespace {

using tv::Vec3;

// Index of the spawn point a vehicle was created at; it may have settled a little since.
int spawnPointAt(RunWorld& w, const Vec3& p) {
    for (int i = 0; i < static_cast<int>(w.L.spawnPoints.size()); ++i) {
        const Vec3 d = w.L.spawnPoints[i]->transform().position() - p;
        if (std::abs(d.x) < 1e-3f && std::abs(d.z) < 1e-3f && std::abs(d.y) < 0.05f) return i;
    }
    return -1;
}

int liveVehicles(RunWorld& w) {
    auto* vp = w.sp().vehsParent.get();
    int n = 0;
    for (int i = 0; vp && i < vp->transform().childCount(); ++i)
        if (!vp->transform().GetChild(i)->gameObject().destroyQueued()) ++n;
    return n;
}

TEST(Spawner, TwentyFiveVehicleRunFillsThenRecycles) {
    RunWorld w;
    std::vector<int> vehicles;
    std::vector<int> liveAfter;
    w.start();
    for (int k = 0; k < 27; ++k) {
        vehicles.push_back(w.sp().rdmveh);
        liveAfter.push_back(liveVehicles(w));
        if (k + 1 < 27) w.finishTrip();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_FALSE(w.run().lose) << "trip " << k + 2 << " was lost";
    }
    EXPECT_EQ(w.sp().fininum, 10);
    EXPECT_EQ(w.sp().finishers.size(), 10u);
    EXPECT_EQ(w.sp().smallSpawners.size() + w.sp().bigSpawners.size(), 25u);
    EXPECT_EQ(w.sp().spawnCounter, 25);
    EXPECT_EQ(w.sp().maxSmall + w.sp().maxBig, 0);

    // Every slot holds a distinct, live vehicle; the 26th and 27th trips replaced one each.
    std::set<tv::GameObject*> slots;
    for (auto& ts : w.run().allVehs) {
        ASSERT_TRUE(ts);
        slots.insert(&ts->gameObject());
    }
    EXPECT_EQ(slots.size(), 25u);
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(liveAfter[k], k + 1) << "trip " << k + 1;
    }
    EXPECT_EQ(liveAfter[25], 25);
    EXPECT_EQ(liveAfter[26], 25);

    // Any six consecutive spawns use six different vehicles.
    for (std::size_t i = 0; i + 6 <= vehicles.size(); ++i) {
        std::set<int> six(vehicles.begin() + i, vehicles.begin() + i + 6);
        EXPECT_EQ(six.size(), 6u) << "spawns " << i << ".." << i + 5;
    }
}

// A recycled slot's new vehicle starts where the vehicle it replaces started: every other
// start is taken by a vehicle waiting out the hold, and appearing inside it would lose the run.
TEST(Spawner, RecyclingNeverSpawnsInsideAWaitingVehicle) {
    RunWorld w;
    w.start();
    std::vector<Vec3> startOf(25);
    for (int k = 0; k < 25; ++k) {
        startOf[w.run().count] = w.sp().actiVeh->transform().position();
        w.finishTrip();
        ASSERT_FALSE(HasFatalFailure());
    }
    std::set<int> replaced;
    for (int k = 0; k < 40; ++k) {
        const int slot = w.run().count;
        replaced.insert(slot);
        const Vec3 p = w.sp().actiVeh->transform().position();
        EXPECT_LT(glm::distance(Vec3(p.x, 0, p.z), Vec3(startOf[slot].x, 0, startOf[slot].z)),
                  1e-3f)
            << "recycling trip " << k + 1 << " in slot " << slot;
        w.seconds(1.9f);  // through the hold, everyone at their start
        ASSERT_FALSE(w.run().lose) << "recycling trip " << k + 1 << " lost at its start";
        w.finishTrip();
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(w.pref("crashDeaths"), 0);
    EXPECT_GT(replaced.size(), 10u);  // slots all over the run, not a few
}

// Which spawn points a run may draw from, and what the filling phase must then do.
struct PointSet {
    const char* name;
    std::vector<int> points;  // the shell's spawn-point table
    int small;                // how many of the run's 25 points are small
};

class SpawnPoints : public ::testing::TestWithParam<PointSet> {};

TEST_P(SpawnPoints, EachPointOnceSmallPointsGetSmallVehicles) {
    const PointSet c = GetParam();
    RunWorld w;
    if (!c.points.empty()) w.L.shell->totalSpawners = c.points;
    w.start();
    std::set<int> used;
    std::vector<bool> smallAt;
    for (int k = 0; k < 25; ++k) {
        const int point = spawnPointAt(w, w.sp().actiVeh->transform().position());
        ASSERT_GE(point, 0);
        used.insert(point);
        if (point < 74) {
            // Small points only take the pool's small vehicles (its first 21 entries).
            EXPECT_LT(w.sp().rdmveh, 21) << "trip " << k + 1;
        }
        smallAt.push_back(point < 74);
        if (k + 1 < 25) w.finishTrip();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
    EXPECT_EQ(used.size(), 25u);
    EXPECT_EQ(std::count(smallAt.begin(), smallAt.end(), true), c.small);
    EXPECT_EQ(w.sp().maxmaxSmall, c.small);
    // Recycling: the 26th trip goes to a category that has points.
    w.finishTrip();
    const int point = spawnPointAt(w, w.sp().actiVeh->transform().position());
    if (c.small == 0) {
        EXPECT_GE(point, 74);
    }
}

std::vector<int> range(int lo, int hi) {
    std::vector<int> v(static_cast<std::size_t>(hi - lo));
    std::iota(v.begin(), v.end(), lo);
    return v;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnPoints,
    ::testing::Values(PointSet{"allBig", range(74, 300), 0},
                      PointSet{"bigRunsOut", join(range(0, 20), range(74, 79)), 20},
                      PointSet{"smallRunsOut", join(range(0, 5), range(74, 94)), 5}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Spawner, FinishAtLeast150AwayUnlessTheUntestedRedrawIsReached) {
    RunWorld w;
    w.start();
    for (int k = 0; k < 40; ++k) {
        const auto before = w.sp().random2.draws();
        w.finishTrip();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // One first draw, then one per refusal; the fininum-th redraw is taken untested.
        const auto made = w.sp().random2.draws() - before;
        ASSERT_LE(made, 1u + 10u);
        if (w.run().tripDistance < 150) {
            EXPECT_EQ(made, 11u) << "trip " << k + 2;
        }
    }
}

TEST(Spawner, AllFinishPointsTooCloseTakesTheLastRedrawUntested) {
    RunWorld w;
    for (int i = 0; i < 120; ++i)
        w.L.finishPoints[i]->transform().setPosition(
            Vec3(-300, 0.05f, -100 + 0.1f * static_cast<float>(i)));
    for (auto* p : w.L.spawnPoints) p->transform().setPosition(Vec3(-300, 0.05f, -200));
    w.L.startRun();
    const auto before = w.sp().random2.draws();
    w.stepUntil([&] { return w.run().startCountDown; });
    EXPECT_EQ(w.sp().random2.draws() - before, 1u + 10u);
    EXPECT_LT(w.run().tripDistance, 150.0f);
}

TEST(Spawner, CheckerRefusesAFinishSharedByThreeAndNearOnes) {
    RunWorld w;
    w.start();
    tv::spawner& s = w.sp();
    // Finish point 0 far away, point 1 near the vehicle.
    const Vec3 v = s.actiVeh->transform().position();
    s.finishers[0]->transform().setPosition(v + Vec3(0, 0, 200));
    s.finishers[1]->transform().setPosition(v + Vec3(0, 0, 149.9f));
    std::fill(s.vehsFinishers.begin(), s.vehsFinishers.end(), -1);
    struct {
        int f, tries, uses;
        bool accepted;
    } cases[] = {
        {0, 0, 0, true},  {0, 0, 2, true},  {0, 0, 3, false}, {0, 9, 3, false},
        {0, 10, 3, true}, {1, 0, 0, false}, {1, 10, 0, true},
    };
    for (auto c : cases) {
        std::fill(s.vehsFinishers.begin(), s.vehsFinishers.end(), -1);
        for (int i = 0; i < c.uses; ++i) s.vehsFinishers[static_cast<std::size_t>(i * 3)] = c.f;
        EXPECT_EQ(s.checker(c.f, c.tries), c.accepted)
            << "finish " << c.f << " tries " << c.tries << " uses " << c.uses;
    }
    // Only the first fininum slots count.
    std::fill(s.vehsFinishers.begin(), s.vehsFinishers.end(), -1);
    for (int i = 10; i < 13; ++i) s.vehsFinishers[static_cast<std::size_t>(i)] = 0;
    EXPECT_TRUE(s.checker(0, 0));
}

TEST(Spawner, ArrowOffsetsFollowVehicleSizeAndCameraMode) {
    RunWorld w;
    w.start();
    tv::spawner& s = w.sp();
    tv::Transform& arrow = s.finInd->arrow->transform();
    EXPECT_EQ(s.finInd->transform().parent(), &w.veh()->transform());
    EXPECT_EQ(s.finInd->transform().GetSiblingIndex(), 3);
    const bool heavy = s.rdmveh > 34;
    EXPECT_EQ(s.finInd->transform().localPosition(), heavy ? Vec3(0) : Vec3(0, 0, -1));
    const Vec3 over = heavy ? tv::spawner::kArrowHeavy : tv::spawner::kArrowSmall;
    EXPECT_EQ(arrow.localPosition(), over);
    // Top-down during the trip: the arrow moves in the next frame, not at the next spawn.
    w.L.shell->updateCameraType(1);
    w.step();
    EXPECT_EQ(s.finInd->transform().localPosition(), Vec3(0));
    EXPECT_EQ(arrow.localPosition(),
              heavy ? tv::spawner::kArrowHeavyTopDown : tv::spawner::kArrowSmallTopDown);
    EXPECT_FALSE(w.L.cameraMonitor->updated);
    w.L.shell->updateCameraType(0);
    w.step();
    EXPECT_EQ(arrow.localPosition(), over);
}

// The same clock gives the same run: spawns, vehicles, finishes and every replayed pose.
TEST(Spawner, SameClockSameRun) {
    auto fingerprint = [] {
        RunWorld w;
        w.start();
        std::vector<float> v;
        for (int k = 0; k < 30; ++k) {
            w.seconds(0.3f);
            w.finishTrip();
            if (::testing::Test::HasFatalFailure()) break;
            v.push_back(static_cast<float>(w.sp().rdmveh));
            v.push_back(static_cast<float>(w.run().count));
            v.push_back(w.run().tripDistance);
        }
        w.seconds(2.5f);
        for (auto& ts : w.run().allVehs) {
            const Vec3 p = ts->transform().position();
            v.insert(v.end(), {p.x, p.y, p.z});
        }
        return v;
    };
    // The shuffles draw from the thread's own generator, which lives as long as the process;
    // two forks start from one program state, as two launches at the same tick would.
    auto inChild = [&] {
        int fds[2];
        if (pipe(fds) != 0) return std::vector<float>();
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const auto v = fingerprint();
            const auto bytes = static_cast<ssize_t>(v.size() * sizeof(float));
            const bool ok = write(fds[1], v.data(), static_cast<std::size_t>(bytes)) == bytes;
            _exit(ok ? 0 : 1);
        }
        close(fds[1]);
        std::vector<float> v;
        float buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            v.insert(v.end(), buf, buf + n / static_cast<ssize_t>(sizeof(float)));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return v;
    };
    const auto a = inChild();
    const auto b = inChild();
    ASSERT_GT(a.size(), 90u);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tvtest
