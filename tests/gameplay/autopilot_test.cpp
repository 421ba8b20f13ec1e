// The autopilot on the real game: the line it plans through corners, how often it brings a
// fresh run's vehicles home, and that a seed replays to the same summaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "gameplay/Autopilot.h"
#include "platform/clock.h"
#include "platform/log.h"

using namespace tv;

namespace {

// The sanitizer build is many times slower; it plays a shorter session of the same seed.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kTrips = 8;
constexpr long kSessionTrips = 3;
#else
constexpr long kTrips = 25;
constexpr long kSessionTrips = 6;
#endif

float gap(const std::vector<Vec3>& line) {
    float worst = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Vec3 d = line[i] - line[i - 1];
        worst = std::max(worst, std::sqrt(d.x * d.x + d.z * d.z));
    }
    return worst;
}

// A lane route as the road graph gives it: north along x = 1.75 to a junction at z = 0,
// a short curve, then east along z = -1.75 (a right turn), or west along z = 1.75 (left).
std::vector<Vec3> lRoute(bool right) {
    std::vector<Vec3> r{{1.75f, 0, -60}, {1.75f, 0, -4}};
    const float sx = right ? 1 : -1;
    for (int k = 1; k <= 5; ++k) {
        const float a = 1.5707964f * static_cast<float>(k) / 6;
        r.push_back(
            Vec3(1.75f + sx * (4 - 4 * std::cos(a)) * 0.6f, 0, -4 + 4 * std::sin(a) * 0.6f));
    }
    const float z = right ? -1.75f : 1.75f;
    r.push_back(Vec3(sx * 4, 0, z));
    r.push_back(Vec3(sx * 60, 0, z));
    return r;
}

TEST(AutopilotLine, CornersBecomeArcsThatLeaveAndRejoinTheLanes) {
    struct Case {
        const char* name;
        bool right;
        float radius, shift;
        float minLeftOfLane;  // how far left of the incoming lane the line runs before the turn
    };
    const Case cases[] = {
        {"car, right turn", true, 6, 0, 0},
        {"car, left turn", false, 6, 0, 0},
        {"bus, right turn from the far lane", true, 15, 3.5f, 3.0f},
        {"bus, left turn", false, 15, 3.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec3> route = lRoute(c.right);
        bool tight = true;
        const std::vector<Vec3> line = Autopilot::drivePath(route, c.radius, c.shift, &tight);
        EXPECT_FALSE(tight) << "56 m of lane before the corner is room enough";
        ASSERT_GE(line.size(), 10u);
        // Starts and ends where the route does, in steps short enough that the projection
        // along it never skips a piece.
        EXPECT_LT(glm::length(line.front() - route.front()), 0.01f);
        EXPECT_LT(glm::length(line.back() - route.back()), 0.01f);
        EXPECT_LT(gap(line), 1.5f);
        // Well before the turn it is on the lane, or moved left of it for a wide turn.
        float left = 0;
        for (const Vec3& p : line)
            if (p.z > -30 && p.z < -24) left = std::max(left, 1.75f - p.x);
        if (c.minLeftOfLane > 0)
            EXPECT_GT(left, c.minLeftOfLane);
        else
            EXPECT_LT(left, 0.3f);
        // It leaves the incoming lane heading into the new street.
        const Vec3 d = line[line.size() - 1] - line[line.size() - 2];
        EXPECT_GT(c.right ? d.x : -d.x, 0.9f * glm::length(d));
    }
}

TEST(AutopilotLine, ACornerRightAtTheStartIsFlaggedForALongVehicle) {
    std::vector<Vec3> route = lRoute(true);
    route.front() = Vec3(1.75f, 0, -12);  // spawned just short of the junction
    bool tight = false;
    Autopilot::drivePath(route, 15, 3.5f, &tight);
    EXPECT_TRUE(tight);
    Autopilot::drivePath(route, 5, 0, &tight);
    EXPECT_FALSE(tight) << "a car turns there";
}

AutoplayConfig config(std::uint32_t seed, long trips) {
    AutoplayConfig cfg;
    cfg.spawns = 25;
    cfg.trips = trips;
    cfg.seed = seed;
    return cfg;
}

TEST(Autopilot, BringsMostTripsOfAFreshRunHome) {
    Log::setMinLevel(LogLevel::Error);
    const AutoplayResult r = playAutoplay(config(3, kTrips));
    ASSERT_FALSE(r.stalled);
    ASSERT_FALSE(r.runs.empty());
    int trips = 0, finished = 0, losses = 0;
    for (const RunSummary& s : r.runs) {
        trips += s.trips;
        finished += s.finished;
        losses += s.losses.total();
        EXPECT_EQ(s.losses.other, 0) << "every loss has a cause";
        EXPECT_LE(s.replays, s.losses.total()) << "a replay follows a loss";
    }
    EXPECT_EQ(finished + losses, trips) << "each trip ends once";
    EXPECT_GE(trips, kTrips);
    EXPECT_GE(finished * 5, trips * 4) << finished << " of " << trips << " trips finished";
}

TEST(Autopilot, SameSeedSameSummaries) {
    Log::setMinLevel(LogLevel::Error);
    auto session = [](std::uint32_t seed) {
        std::string out;
        for (const RunSummary& s : playAutoplay(config(seed, kSessionTrips)).runs)
            out += formatSummary(s, true, false) + "\n";
        return out;
    };
    const std::string a = session(11);
    EXPECT_EQ(session(11), a);
    EXPECT_NE(session(12), a) << "another seed plays another session";
    EXPECT_NE(a.find("\"trips\":"), std::string::npos);
}

TEST(Autopilot, SummaryLines) {
    RunSummary s;
    s.run = 2;
    s.seed = 7;
    s.spawns = 25;
    s.trips = 9;
    s.finished = 7;
    s.score = 650;
    s.losses.crash = 1;
    s.losses.timeout = 1;
    s.replays = 1;
    s.gameSeconds = 412.5;
    s.realSeconds = 1.25;
    EXPECT_EQ(formatSummary(s, true),
              "{\"run\":2,\"seed\":7,\"spawns\":25,\"driver\":\"autopilot\",\"trips\":9,"
              "\"finished\":7,\"score\":650,"
              "\"losses\":{\"crash\":1,\"gas\":0,\"fuel\":0,\"pipe\":0,\"pool\":0,\"timeout\":1},"
              "\"replays\":1,\"game_seconds\":412.50,\"real_seconds\":1.250}");
    EXPECT_EQ(formatSummary(s, false, false),
              "run 2 (seed 7, 25 vehicles, autopilot): trips 9, finished 7, score 650, losses "
              "crash 1 gas 0 fuel 0 pipe 0 pool 0 timeout 1, replays 1, game 412.50 s");
    s.driver = "keyboard";
    EXPECT_NE(formatSummary(s, false).find("(seed 7, 25 vehicles, keyboard)"), std::string::npos);
    EXPECT_NE(formatSummary(s, true).find("\"driver\":\"keyboard\""), std::string::npos);
}

}  // namespace
