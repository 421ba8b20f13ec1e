// The local game service: later delivery, sign-in, faults, persistence, definitions, unsafe
// slot names and its screens.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "platform/files.h"
#include "platform/game_service.h"
#include "platform/ui.h"
#include "services/GPGSIds.h"
#include "test_support.h"

namespace tv {
namespace {

using gs::LocalGameService;
using gs::RequestStatus;
using Fault = LocalGameService::Fault;
using Op = LocalGameService::Op;

// Runs the game service alone, without the shell components. Callbacks are delivered by the frame
// loop, so a test makes a request, runs frames and then looks at the result.
struct LocalService : ::testing::Test {
    tvtest::World w;
    LocalGameService* svc = nullptr;
    void SetUp() override { svc = start({}); }
    // Installs a new service on the same scene and data folder, which is how the tests imitate a
    // restart. It does not update svc; the caller assigns or uses the returned pointer.
    LocalGameService* start(LocalGameService::Options o) {
        auto* s = gs::installLocalGameService(*w.scene, o);
        s->Initialize(gs::ClientConfiguration::Builder().EnableSavedGames().Build());
        return s;
    }
    void signIn() {
        svc->Authenticate({});
        w.frames(1);
        // A fatal assertion in a helper returns from the helper alone, so the calling test still
        // goes on after a failed sign-in.
        ASSERT_TRUE(svc->IsAuthenticated());
    }
    // Opens a slot and returns its metadata (empty on failure) and the status.
    std::pair<RequestStatus, gs::SavedGameMetadata> open(const std::string& name, int frames = 1) {
        // Starts as a failure, so a callback that does not arrive cannot look like a successful
        // open.
        std::pair<RequestStatus, gs::SavedGameMetadata> out{RequestStatus::InternalError, {}};
        bool done = false;
        // The callbacks hold references to the locals out and done, so frames must be large enough
        // for the answer to arrive before this method returns. If the slot has a conflict, the
        // first version offered is chosen.
        svc->OpenWithManualConflictResolution(
            name, gs::DataSource::ReadCacheOrNetwork, true,
            [](gs::ConflictResolver& r, const gs::SavedGameMetadata& a, const gs::Bytes&,
               const gs::SavedGameMetadata&, const gs::Bytes&) { r.ChooseMetadata(a); },
            [&](RequestStatus st, const gs::SavedGameMetadata& m) {
                out = {st, m};
                done = true;
            });
        EXPECT_FALSE(done) << "delivered before the frame loop ran";
        w.frames(frames);
        EXPECT_TRUE(done);
        return out;
    }
    // m must come from a successful open(). No completion callback is passed, so a test learns the
    // outcome by looking at slot() afterwards.
    void commit(const gs::SavedGameMetadata& m, const gs::Bytes& data) {
        svc->CommitUpdate(
            m, gs::SavedGameMetadataUpdate::Builder().WithUpdatedDescription("d").Build(), data,
            {});
        w.frames(1);
    }
};

TEST_F(LocalService, SignInCompletesInALaterFrame) {
    bool result = false, called = false;
    svc->Authenticate([&](bool ok) {
        called = true;
        result = ok;
    });
    // The answer must not arrive inside the Authenticate call itself, so both flags are checked
    // before a frame runs.
    EXPECT_FALSE(svc->IsAuthenticated());
    EXPECT_FALSE(called);
    w.frames(1);
    EXPECT_TRUE(called);
    EXPECT_TRUE(result);
    EXPECT_TRUE(svc->IsAuthenticated());
    EXPECT_EQ(svc->PlayerName(), "Player");
}

TEST_F(LocalService, RefusedOrTimedOutSignInReportsFailure) {
    for (bool timeout : {false, true}) {
        SCOPED_TRACE(timeout);
        // A fresh service for each case, so the refusal or the queued fault of one does not carry
        // over to the other.
        svc = start({});
        svc->options.timeoutFrames = 4;
        if (timeout)
            svc->failNext(Op::SignIn, Fault::TimeOut);
        else
            svc->options.refuseSignIn = true;
        int calls = 0;
        // Starts as true, so the false expected below must have come from the callback.
        bool result = true;
        svc->Authenticate([&](bool ok) {
            ++calls;
            result = ok;
        });
        // With timeoutFrames at 4, three frames are one too few and no call is expected; a refusal
        // answers after the first frame. The two extra frames below take the timeout case to 5 and
        // also show that a refusal is not reported twice.
        w.frames(timeout ? 3 : 1);
        EXPECT_EQ(calls, timeout ? 0 : 1);
        w.frames(2);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(result);
        EXPECT_FALSE(svc->IsAuthenticated());
    }
}

TEST_F(LocalService, OptionsParse) {
    std::string err;
    // The space after the first comma is deliberate: the parser has to accept it.
    auto o = LocalGameService::Options::parse(
        "refuse-signin, fail-open,timeout-read,conflict,"
        "timeout-frames=7,signin-frames=3",
        &err);
    ASSERT_TRUE(o) << err;
    EXPECT_TRUE(o->refuseSignIn);
    EXPECT_EQ(o->open, Fault::Fail);
    EXPECT_EQ(o->read, Fault::TimeOut);
    // No option named the commit, so it keeps its default of no fault.
    EXPECT_EQ(o->commit, Fault::None);
    EXPECT_TRUE(o->conflictOnOpen);
    EXPECT_EQ(o->timeoutFrames, 7);
    EXPECT_EQ(o->signInFrames, 3);
    EXPECT_TRUE(LocalGameService::Options::parse(""));
    // An unknown word, a zero count, a value that is not a number and a number with trailing text
    // are each refused with the same message, rather than being partly accepted.
    for (const char* bad :
         {"fail-everything", "timeout-frames=0", "timeout-frames=x", "signin-frames=5x"}) {
        EXPECT_FALSE(LocalGameService::Options::parse(bad, &err)) << bad;
        EXPECT_NE(err.find("unknown game service option"), std::string::npos);
    }
}

TEST_F(LocalService, FaultsAnswerWithTheirStatus) {
    signIn();
    svc->options.timeoutFrames = 5;
    svc->failNext(Op::Open, Fault::Fail);
    EXPECT_EQ(open("Tarvock").first, RequestStatus::InternalError);
    svc->failNext(Op::Open, Fault::TimeOut);
    // Needs as many frames as timeoutFrames; with the helper's default of 1 the answer would not
    // have arrived yet.
    EXPECT_EQ(open("Tarvock", 5).first, RequestStatus::TimeoutError);
    // failNext applies to a single request: after one failed and one timed-out open, this one
    // succeeds with nothing reset in between.
    auto [st, meta] = open("Tarvock");
    ASSERT_EQ(st, RequestStatus::Success);
    EXPECT_TRUE(meta.isOpen);

    svc->failNext(Op::Read, Fault::Fail);
    // Starts as Success so that the error seen below must have been delivered; commitStatus works
    // the same way.
    RequestStatus readStatus = RequestStatus::Success;
    svc->ReadBinaryData(meta, [&](RequestStatus s, const gs::Bytes&) { readStatus = s; });
    w.frames(1);
    EXPECT_EQ(readStatus, RequestStatus::InternalError);

    svc->failNext(Op::Commit, Fault::Fail);
    RequestStatus commitStatus = RequestStatus::Success;
    svc->CommitUpdate(meta, {}, {1, 2},
                      [&](RequestStatus s, const gs::SavedGameMetadata&) { commitStatus = s; });
    w.frames(1);
    EXPECT_EQ(commitStatus, RequestStatus::InternalError);
    // The refused commit carried the bytes 1 and 2; the slot still exists from the open, but none
    // of them were stored.
    EXPECT_TRUE(svc->slot("Tarvock")->data.empty());

    svc->signOut();
    EXPECT_EQ(open("Tarvock").first, RequestStatus::AuthenticationError);
}

TEST_F(LocalService, StatePersistsInTheDataFolder) {
    signIn();
    GPGSIds& ids = GPGSIds::of(*w.scene);
    ids.ensureLoaded(w.platform.resources);
    // These are references into the scene's GPGSIds object, and they are still used after the
    // second service is installed.
    const std::string& crash = ids.achievement_getting_used_to_crashing_it;
    const std::string& ride = ids.achievement_need_a_ride;
    ASSERT_EQ(svc->definition(crash)->totalSteps, 10);
    // Nine of the ten steps leave the achievement locked and the tenth unlocks it. The eleventh is
    // absorbed, so the count stays at 10.
    for (int k = 0; k < 9; ++k) svc->IncrementAchievement(crash, 1);
    EXPECT_FALSE(svc->achievement(crash).unlocked);
    svc->IncrementAchievement(crash, 1);
    EXPECT_TRUE(svc->achievement(crash).unlocked);
    svc->IncrementAchievement(crash, 1);
    EXPECT_EQ(svc->achievement(crash).currentSteps, 10);
    svc->ReportProgress(ride, 100.0);
    svc->ReportScore(900, ids.leaderboard_high_score);
    auto [st, meta] = open("Tarvock");
    commit(meta, {9, 8, 7});
    // The rival version is kept beside the committed one: after the restart data is still 9, 8, 7
    // and conflictData holds 1.
    svc->addConflictingVersion("Tarvock", {1}, "other device");

    // The new service is not signed in; its accessors still report what it loaded from the folder.
    auto* again = start({});
    EXPECT_EQ(again->achievement(crash).currentSteps, 10);
    EXPECT_TRUE(again->achievement(ride).unlocked);
    EXPECT_EQ(again->bestScore(ids.leaderboard_high_score), 900);
    ASSERT_NE(again->slot("Tarvock"), nullptr);
    EXPECT_EQ(again->slot("Tarvock")->data, (gs::Bytes{9, 8, 7}));
    EXPECT_EQ(again->slot("Tarvock")->meta.description, "d");
    ASSERT_TRUE(again->slot("Tarvock")->conflictData);
    EXPECT_EQ(*again->slot("Tarvock")->conflictData, gs::Bytes{1});
}

TEST_F(LocalService, DamagedStateFilesStartAfresh) {
    // The text is JSON cut off in the middle of an array. The service from SetUp is already
    // running, so the damage is met by the next one, which start() installs below.
    for (const char* f : {"achievements.json", "leaderboards.json", "slots.json", "player.json"})
        ASSERT_TRUE(
            files::writeAtomic(w.dir.path() / "gameservice" / f, std::string("{\"x\": [1,")));
    LogCapture log;
    auto* again = start({});
    EXPECT_TRUE(log.contains("is not a JSON object"));
    EXPECT_EQ(again->slot("Tarvock"), nullptr);
}

TEST_F(LocalService, ConflictIsPresentedWithBothVersionsBeforeTheOpenCompletes) {
    signIn();
    auto [st, meta] = open("Tarvock");
    commit(meta, {1, 1});
    // Sets up the conflict after the commit, so the slot holds 1, 1 as its own version and 2, 2 as
    // the rival.
    svc->addConflictingVersion("Tarvock", {2, 2}, "other device");
    std::vector<std::string> order;
    svc->OpenWithManualConflictResolution(
        "Tarvock", gs::DataSource::ReadNetworkOnly, true,
        [&](gs::ConflictResolver& r, const gs::SavedGameMetadata& a, const gs::Bytes& ad,
            const gs::SavedGameMetadata& b, const gs::Bytes& bd) {
            order.push_back("conflict");
            EXPECT_EQ(ad, (gs::Bytes{1, 1}));
            EXPECT_EQ(bd, (gs::Bytes{2, 2}));
            EXPECT_EQ(b.description, "other device");
            // Choosing the second version makes its bytes the slot's data and ends the conflict,
            // as the checks after the frame show. The open then completes with the chosen
            // metadata.
            r.ChooseMetadata(b);
        },
        [&](RequestStatus s, const gs::SavedGameMetadata& m) {
            order.push_back("done");
            EXPECT_EQ(s, RequestStatus::Success);
            EXPECT_EQ(m.description, "other device");
        });
    w.frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"conflict", "done"}));
    EXPECT_EQ(svc->slot("Tarvock")->data, (gs::Bytes{2, 2}));
    EXPECT_FALSE(svc->slot("Tarvock")->conflictMeta);
}

TEST_F(LocalService, SlotNamesCannotLeaveTheFolder) {
    signIn();
    // These names are accepted as slot names, since the player's service would not treat them as
    // paths; the service has to map them to file names inside its folder.
    for (const char* name : {"../../escape", "/etc/passwd", "a/b", ".."}) {
        auto [st, meta] = open(name);
        ASSERT_EQ(st, RequestStatus::Success) << name;
        commit(meta, {5});
    }
    for (auto& e : std::filesystem::recursive_directory_iterator(w.dir.path()))
        EXPECT_EQ(e.path().string().find(w.dir.path().string()), 0u);
    // Taken as a path from the gameservice folder, ../../escape would land beside the data folder,
    // which is where this looks.
    EXPECT_FALSE(std::filesystem::exists(w.dir.path().parent_path() / "escape.data"));
    for (const std::string& bad : {std::string(), std::string("   "), std::string(101, 'x')})
        EXPECT_EQ(open(bad).first, RequestStatus::BadInputError);
    // Bytes that are not text still make a name the folder can hold.
    auto [st, meta] = open(std::string("\xff\x9f/..", 5));
    ASSERT_EQ(st, RequestStatus::Success);
    commit(meta, {6});
    // A new service must find the slot under the same five bytes, so the stored form of the name
    // has to be reversible. The explicit length fixes the byte count.
    EXPECT_EQ(start({})->slot(std::string("\xff\x9f/..", 5))->data, gs::Bytes{6});
}

TEST_F(LocalService, ScreensAreOverlaysThatCloseAgain) {
    signIn();
    GPGSIds& ids = GPGSIds::of(*w.scene);
    ids.ensureLoaded(w.platform.resources);
    svc->ReportScore(1234, ids.leaderboard_high_score);
    svc->ShowLeaderboardUI();
    ASSERT_EQ(svc->openScreen(), "Leaderboards");
    GameObject* root = w.scene->Find("Leaderboards");
    ASSERT_NE(root, nullptr);
    bool listed = false;
    for (auto* t : root->GetComponentsInChildren<Text>())
        listed |= t->text.find("High Score: Player  1234") != std::string::npos;
    EXPECT_TRUE(listed);

    svc->ShowAchievementsUI();  // replaces the open screen
    // The replaced screen is gone from the scene after a frame, so the lookup by name waits for
    // one.
    w.frames(1);
    EXPECT_EQ(w.scene->Find("Leaderboards"), nullptr);
    EXPECT_EQ(svc->openScreen(), "Achievements");
    GameObject* screen = w.scene->Find("Achievements");
    // Takes the first button found under the screen as the one that closes it; the end of the test
    // relies on that.
    auto* close = screen->GetComponentInChildren<Button>();
    ASSERT_NE(close, nullptr);
    // Every achievement shows its title and how to earn it, in pages that fit the panel,
    // clear of the summary and the buttons; > turns to the next page.
    const Vec2 panel = screen->GetComponent<Image>()->size * 0.5f;
    // Positions are centres, so half the height is added to reach the upper edge. Page texts must
    // have their lower edge above this line.
    const float buttonsTop = close->transform().localPosition().y + close->size.y * 0.5f;
    std::vector<GameObject*> pages;
    // Looks at direct children alone, by the name prefix "Page ", and keeps their order, so
    // pages[0] is the one shown first.
    for (int i = 0; i < screen->transform().childCount(); ++i)
        if (GameObject* g = &screen->transform().GetChild(i)->gameObject();
            g->name().rfind("Page ", 0) == 0)
            pages.push_back(g);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_TRUE(pages[0]->activeSelf());
    EXPECT_FALSE(pages[1]->activeSelf());
    std::set<std::string> titles;
    // Passing true includes inactive objects; without it the texts on the hidden pages would be
    // missed.
    for (GameObject* page : pages)
        for (auto* t : page->GetComponentsInChildren<Text>(true)) {
            const Vec3 at = t->transform().localPosition();
            EXPECT_GE(at.x - t->size.x * 0.5f, -panel.x) << t->text;
            EXPECT_LE(at.x + t->size.x * 0.5f, panel.x) << t->text;
            EXPECT_GT(at.y - t->size.y * 0.5f, buttonsTop) << t->text;
            EXPECT_LT(at.y + t->size.y * 0.5f, 228) << t->text;
            const std::string& n = t->gameObject().name();
            // In "Entry 12" the first space is at position 5, so a search from 6 finds none and
            // the text is a title. A longer name such as "Entry 12 Detail" has another space at 8.
            if (n.find(' ', 6) == std::string::npos) {  // "Entry 12", not its state or detail
                titles.insert(t->text);
                // An underscore or a lower-case first letter would mean that a raw identifier is
                // shown in place of a title.
                EXPECT_EQ(t->text.find('_'), std::string::npos) << t->text;
                EXPECT_TRUE(std::isupper(static_cast<unsigned char>(t->text[0]))) << t->text;
            } else if (n.find("Detail") != std::string::npos) {
                EXPECT_FALSE(t->text.empty()) << n;
            }
        }
    // The set drops duplicates, so both a missing entry and two entries sharing a title would make
    // the size fall below 34.
    EXPECT_EQ(titles.size(), 34u) << "every achievement, each by its own title";
    EXPECT_TRUE(titles.count("Hatchback R"));
    bool turned = false;
    for (auto* b : screen->GetComponentsInChildren<Button>())
        if (b->name() == "Next") turned = b->Click();
    EXPECT_TRUE(turned);
    EXPECT_FALSE(pages[0]->activeSelf());
    EXPECT_TRUE(pages[1]->activeSelf());
    // Closing also needs a frame before openScreen() is checked.
    close->Click();
    w.frames(1);
    EXPECT_EQ(svc->openScreen(), "");
}

}  // namespace
}  // namespace tv
