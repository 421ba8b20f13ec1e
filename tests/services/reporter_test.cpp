// Achievement and leaderboard reports: numbers to service ids, the sign-in guard, and the two
// screen buttons.
#include <gtest/gtest.h>

#include <set>

#include "launch_fixture.h"
#include "services/GPGSIds.h"

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

using tvtest::Launch;
using tvtest::LaunchOptions;
using Call = gs::LocalGameService::Call;

// Works on a whole Launch, so the reporter is tested with the real monitor and sign-in component
// around it. The service's call log shows what was sent.
struct Reporter : ::testing::Test {
    Launch l;
    void signIn() {
        // The test makes no sign-in request of its own: the launched components start one, and its
        // answer arrives with the first frame.
        l.w.frames(1);
        ASSERT_TRUE(l.svc->IsAuthenticated());
        l.w.frames(4);  // the launch's own exchange and reports settle
    }
    // Signed in once, then signed out, and every later sign-in refused.
    void signedOut() {
        signIn();
        // The refusal is set before signing out, so no later attempt can bring the session back.
        l.svc->options.refuseSignIn = true;
        l.svc->signOut();
    }
    // Copies the part of the log added since first, which a test takes from calls().size() just
    // before the action. The copy stays valid when later calls make the log grow.
    std::vector<Call> callsFrom(std::size_t first) const {
        return {l.svc->calls().begin() + static_cast<std::ptrdiff_t>(first), l.svc->calls().end()};
    }
};

TEST(ServiceIds, AllThirtySixComeFromTheSettingsFile) {
    GPGSIds ids;
    ASSERT_TRUE(ids.ensureLoaded(Resources()));
    std::set<std::string> seen;
    int achievements = 0, leaderboards = 0;
    // all() pairs a name with a pointer to member, and ids.*id reads that field. The set shows
    // that the ids differ: 34 achievements and 2 boards must leave 36 distinct values.
    for (auto& [name, id] : GPGSIds::all()) {
        EXPECT_FALSE((ids.*id).empty()) << name;
        seen.insert(ids.*id);
        achievements += name.rfind("achievement_", 0) == 0;
        leaderboards += name.rfind("leaderboard_", 0) == 0;
    }
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_EQ(achievements, 34);
    EXPECT_EQ(leaderboards, 2);
}

TEST(ServiceIds, MissingIdsAreLoggedAndLeftEmpty) {
    LogCapture log;
    GPGSIds ids;
    // A false result does not mean that nothing was loaded: the one id present is stored, and the
    // missing ones are logged and stay empty.
    EXPECT_FALSE(ids.loadFromJson(R"({"ids": {"achievement_gtline": "X1"}})"));
    EXPECT_EQ(ids.achievement_gtline, "X1");
    EXPECT_TRUE(ids.achievement_ripper.empty());
    EXPECT_TRUE(log.contains("no id for leaderboard_high_score"));
    EXPECT_FALSE(ids.loadFromJson("not json"));
}

TEST_F(Reporter, SignedOutNothingReachesTheService) {
    signedOut();
    const auto before = l.svc->calls().size();
    LogCapture log;
    // The ranges run past both ends of the valid numbers, 0 to 23, 0 to 6 and 0 to 1, so the guard
    // is checked for good and bad numbers alike. It must also be silent in the log.
    for (int n = -1; n < 25; ++n) l.rep->unlockOneTimeAchievments(n);
    for (int n = -1; n < 8; ++n) l.rep->updateIncrementalAchivements(n);
    for (int n = -1; n < 3; ++n) l.rep->updateLeaderBoards(n, 500);
    EXPECT_EQ(l.svc->calls().size(), before);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Reporter, NumbersOutsideTheTablesSendNothing) {
    // Signed in on purpose, so it is the range check and not the sign-in guard that stops these
    // calls. 24, 7 and 2 are the first numbers past each table.
    signIn();
    const auto before = l.svc->calls().size();
    l.rep->unlockOneTimeAchievments(24);
    l.rep->unlockOneTimeAchievments(-1);
    l.rep->updateIncrementalAchivements(7);
    l.rep->updateIncrementalAchivements(-1);
    l.rep->updateLeaderBoards(2, 500);
    l.rep->updateLeaderBoards(-1, 500);
    EXPECT_EQ(l.svc->calls().size(), before);
}

TEST_F(Reporter, IncrementalNumbersAdvanceTheirAchievementsInOrder) {
    signIn();
    const GPGSIds& ids = GPGSIds::of(*l.w.scene);
    // Row n lists what number n advances, in sending order. Numbers 0, 5 and 6 advance two
    // achievements each, so one report gives two calls.
    const std::vector<std::vector<GPGSIds::Id>> expected = {
        {&GPGSIds::achievement_getting_used_to_crashing_it, &GPGSIds::achievement_crash_expert},
        {&GPGSIds::achievement_tank_man},
        {&GPGSIds::achievement_fuel_party},
        {&GPGSIds::achievement_i_was_in_the_underground},
        {&GPGSIds::achievement_we_all_wet_now},
        {&GPGSIds::achievement_more_inches, &GPGSIds::achievement_always_closer},
        {&GPGSIds::achievement_we_need_a_new_buzzer, &GPGSIds::achievement_buzzer_just_broke},
    };
    for (int n = 0; n < 7; ++n) {
        SCOPED_TRACE(n);
        const auto first = l.svc->calls().size();
        l.rep->updateIncrementalAchivements(n);
        auto calls = callsFrom(first);
        ASSERT_EQ(calls.size(), expected[n].size());
        for (std::size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].kind, Call::Kind::Increment);
            EXPECT_EQ(calls[k].id, ids.*expected[n][k]);
            EXPECT_EQ(calls[k].steps, 1);
            // Holds because each id occurs once in the table; an id shared by two rows would reach
            // 2 steps.
            EXPECT_EQ(l.svc->achievement(calls[k].id).currentSteps, 1);
        }
    }
}

TEST_F(Reporter, OneTimeNumbersReportFullProgressEveryTime) {
    signIn();
    // The second round repeats reports for achievements that are already unlocked: the reporter
    // sends them again and does not filter them.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 24; ++n) {
            const auto first = l.svc->calls().size();
            l.rep->unlockOneTimeAchievments(n);
            auto calls = callsFrom(first);
            ASSERT_EQ(calls.size(), 1u) << n;
            EXPECT_EQ(calls[0].kind, Call::Kind::Progress);
            // The expected id comes from the reporter's own lookup, so this checks the kind, count
            // and progress of the calls, not which achievement belongs to a number.
            EXPECT_EQ(calls[0].id, *GPGAchievmentsAndLeaderBoards::oneTimeId(*l.w.scene, n));
            EXPECT_EQ(calls[0].progress, 100.0);
            EXPECT_TRUE(l.svc->achievement(calls[0].id).unlocked);
        }
    }
}

TEST_F(Reporter, ScoresGoOutAs64BitAndTheServiceKeepsTheBest) {
    signIn();
    const GPGSIds& ids = GPGSIds::of(*l.w.scene);
    const std::string& board = ids.leaderboard_high_score;
    const auto first = l.svc->calls().size();
    // A negative score is passed on unchanged; the reporter does not filter by value.
    l.rep->updateLeaderBoards(0, -5);
    auto calls = callsFrom(first);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Kind::Score);
    EXPECT_EQ(calls[0].id, board);
    EXPECT_EQ(calls[0].score, std::int64_t{-5});
    l.rep->updateLeaderBoards(0, 7000);
    // The lower score is still sent, and it is the service that keeps 7000.
    l.rep->updateLeaderBoards(0, 6000);
    EXPECT_EQ(l.svc->bestScore(board), 7000);
    // The largest 32-bit value must arrive unchanged in the 64-bit score.
    l.rep->updateLeaderBoards(1, 2147483647);
    EXPECT_EQ(l.svc->bestScore(ids.leaderboard_maximum_number_of_vehicles_reached),
              std::int64_t{2147483647});
}

TEST_F(Reporter, ScreenButtonsSignedOutStartASignInAndShowTheScreenAtOnce) {
    signedOut();
    const auto before = l.svc->calls().size();
    // High enough for the evaluation to mark display vehicle 1 as unlocked, which the caption
    // check below depends on.
    l.gm->highScore = 3600;
    for (bool leaderboards : {true, false}) {
        SCOPED_TRACE(leaderboards);
        const int clicks = l.click->oneShotCount();
        const int signIns = l.svc->authenticateCalls();
        leaderboards ? l.rep->openLeaderBoards() : l.rep->openAchievmentsPanel();
        EXPECT_EQ(l.click->oneShotCount(), clicks + 1);
        EXPECT_EQ(l.svc->authenticateCalls(), signIns + 1);
        EXPECT_EQ(l.gm->achivementsVehiclesText[1]->text, "Unlocked");  // the evaluation ran
        // Sign-in attempts are counted by authenticateCalls() and not in this log, so the log
        // stays the same although an attempt was made.
        EXPECT_EQ(l.svc->calls().size(), before);
        EXPECT_EQ(l.svc->openScreen(), leaderboards ? "Leaderboards" : "Achievements");
        // Lets the refused sign-in be answered before the second button starts its own.
        l.w.frames(2);
    }
}

TEST_F(Reporter, ScreenButtonsSignedInOnlyShowTheScreen) {
    signIn();
    const auto before = l.svc->calls().size();
    const int signIns = l.svc->authenticateCalls();
    l.rep->openAchievmentsPanel();
    EXPECT_EQ(l.svc->openScreen(), "Achievements");
    // With a session open, the button sends no reports and starts no sign-in, unlike the
    // signed-out case above.
    EXPECT_EQ(l.svc->calls().size(), before);
    EXPECT_EQ(l.svc->authenticateCalls(), signIns);
    EXPECT_GE(l.click->oneShotCount(), 1);
}

}  // namespace
}  // namespace tv
