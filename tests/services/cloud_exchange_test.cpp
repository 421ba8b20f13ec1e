// Sign-in at launch and the cloud exchange: merge rules, empty slots, conflicts, the slot's
// payload and description, and what happens when the exchange fails.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "launch_fixture.h"

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

using tvtest::Launch;
using tvtest::LaunchOptions;
using tvtest::record;
using Svc = gs::LocalGameService;

// Puts a record into the service's slot, as an earlier launch on any device would have.
void seedSlot(const std::filesystem::path& dataDir, const Bytes& payload) {
    Svc::Options signedIn;
    signedIn.signedInAtStart = true;
    Platform p;
    p.dataDir = dataDir;
    Scene s(p);
    auto* svc = gs::installLocalGameService(s, signedIn);
    svc->Initialize(gs::ClientConfiguration::Builder().EnableSavedGames().Build());
    gs::SavedGameMetadata opened;
    svc->OpenWithManualConflictResolution(
        "Tarvock", gs::DataSource::ReadCacheOrNetwork, true, {},
        [&](gs::RequestStatus, const gs::SavedGameMetadata& m) { opened = m; });
    s.step(0.02f);
    svc->CommitUpdate(opened, {}, payload, {});
    s.step(0.02f);
}

// Signs the launch's player in again on a fresh service that reads the seeded folder.
gs::LocalGameService* reconnect(Launch& l) {
    l.svc = gs::installLocalGameService(*l.w.scene, {});
    l.cs->authenticate();
    return l.svc;
}

TEST(CloudExchange, ShellRequestBeforeSignInAppliesTheLocalSave) {
    Launch l(LaunchOptions().withFile(record(1200, 30, {1, 2, 3}, 1)));
    EXPECT_EQ(l.cs->hasAccess, 2);
    EXPECT_EQ(l.gm->highScore, 1200);
    EXPECT_EQ(l.gm->rdmveh, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(l.svc->IsAuthenticated());
}

TEST(CloudExchange, MergeTakesTheLargerRecordsAndTheLongerPool) {
    std::vector<int32_t> pool38(38), other38(38), pool40(40);
    for (int i = 0; i < 38; ++i) pool38[i] = i, other38[i] = 37 - i;
    for (int i = 0; i < 40; ++i) pool40[i] = i % 7;
    struct Case {
        const char* name;
        garbage local, cloud, merged;
    };
    const Case cases[] = {
        {"better cloud score", record(3000, 50, pool38, 21), record(5000, 25, pool38, 21),
         record(5000, 50, pool38, 21)},
        {"same pool length keeps local pool and divider", record(100, 10, pool38, 21),
         record(50, 75, other38, 9), record(100, 75, pool38, 21)},
        {"longer cloud pool brings its divider", record(100, 10, pool38, 21),
         record(50, 5, pool40, 30), record(100, 10, pool40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launch l(LaunchOptions().withFile(c.local));
        // The cloud copy was written by another device.
        seedSlot(l.w.dir.path(), encodeGarbage(c.cloud));
        reconnect(l);
        l.w.frames(6);
        EXPECT_TRUE(l.cs->cloudSettled);
        EXPECT_EQ(l.cs->hasAccess, 1);
        EXPECT_EQ(garbageFrom(*l.gm), c.merged);
        EXPECT_EQ(l.fileRecord(), c.merged);
        EXPECT_EQ(l.slotRecord(), c.merged);
        EXPECT_EQ(l.toastCount("Syncing with Cloud"), 1);
    }
}

// The player signs in a frame after the launch, as on a phone.
struct SignedInLaunch : ::testing::Test {
    static LaunchOptions opts(garbage local) { return LaunchOptions().withFile(local); }
};

TEST_F(SignedInLaunch, EmptySlotLeavesProgressAndTheFirstSaveFillsIt) {
    LogCapture log;
    Launch l(opts(record(800, 40, {4, 5, 6}, 2)));
    l.w.frames(6);
    EXPECT_TRUE(l.svc->IsAuthenticated());
    EXPECT_TRUE(log.contains("stuck 100"));
    EXPECT_EQ(l.toastCount("Syncing with Cloud"), 1);
    EXPECT_TRUE(log.contains("cloud load: the slot is empty"));
    EXPECT_FALSE(l.cs->loaded);
    EXPECT_EQ(garbageFrom(*l.gm), record(800, 40, {4, 5, 6}, 2));
    ASSERT_NE(l.svc->slot("Tarvock"), nullptr);
    EXPECT_TRUE(l.svc->slot("Tarvock")->data.empty());

    l.gm->highScore = 900;
    l.gm->saveGarbage();
    l.w.frames(3);
    EXPECT_EQ(l.slotRecord(), record(900, 40, {4, 5, 6}, 2));
    EXPECT_EQ(l.slotRecord(), l.fileRecord());
}

TEST_F(SignedInLaunch, PayloadIsTheFileRecordWithZeroFillAndADescription) {
    Launch l(opts(record(800, 40, {4, 5, 6}, 2)));
    l.w.frames(6);
    const auto before = std::chrono::system_clock::now();
    l.gm->saveGarbage();
    l.w.frames(3);
    const auto* slot = l.svc->slot("Tarvock");
    ASSERT_NE(slot, nullptr);
    const Bytes file = *files::readAll(saveSystem::savePath(l.w.dir.path()));
    ASSERT_GT(slot->data.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), slot->data.begin()));
    EXPECT_TRUE(std::all_of(slot->data.begin() + static_cast<std::ptrdiff_t>(file.size()),
                            slot->data.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(slot->data.size() % garbageFormatter::kInitialCapacity, 0u);

    // "Last save : " and the local date and time of that save.
    const std::string prefix = "Last save : ";
    ASSERT_EQ(slot->meta.description.rfind(prefix, 0), 0u) << slot->meta.description;
    std::tm tm{};
    ASSERT_NE(strptime(slot->meta.description.c_str() + prefix.size(), "%Y-%m-%d %H:%M:%S", &tm),
              nullptr);
    tm.tm_isdst = -1;
    const auto written = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_LE(std::chrono::abs(written - before), std::chrono::seconds(2));
}

TEST_F(SignedInLaunch, ConflictTakesTheUnmergedVersion) {
    Launch l(opts(record(100, 10, {1}, 1)));
    // Another device's copy waits as the second version; it holds the smaller score.
    l.svc->addConflictingVersion("Tarvock", encodeGarbage(record(50, 90, {1, 2}, 1)), "other");
    l.w.frames(6);
    EXPECT_EQ(l.svc->slot("Tarvock")->conflictMeta, std::nullopt);
    EXPECT_EQ(garbageFrom(*l.gm), record(100, 90, {1, 2}, 1));
}

TEST(CloudExchange, FailedLoadHoldsCloudSavesBackAndRetriesAtTheNextSave) {
    struct Case {
        const char* name;
        Svc::Op op;
        Svc::Fault fault;
    };
    for (const Case c : {Case{"open fails", Svc::Op::Open, Svc::Fault::Fail},
                         Case{"read times out", Svc::Op::Read, Svc::Fault::TimeOut}}) {
        SCOPED_TRACE(c.name);
        Launch l(LaunchOptions().withFile(record(1000, 10, {1, 2}, 1)));
        // The slot holds a better copy from another device.
        seedSlot(l.w.dir.path(), encodeGarbage(record(3000, 20, {1, 2, 3}, 2)));
        reconnect(l)->options.timeoutFrames = 5;
        l.svc->failNext(c.op, c.fault);
        l.w.frames(12);
        EXPECT_EQ(l.gm->highScore, 1000);
        EXPECT_FALSE(l.cs->cloudSettled);

        // A run ends with a new record: the local file takes it, the slot keeps the better copy.
        l.gm->highScore = 1500;
        l.gm->saveGarbage();
        EXPECT_EQ(l.fileRecord()->highScore, 1500);
        l.w.frames(1);
        EXPECT_EQ(l.slotRecord()->highScore, 3000);
        // The save started the exchange again; it merged and then saved everywhere.
        l.w.frames(8);
        EXPECT_TRUE(l.cs->cloudSettled);
        EXPECT_EQ(garbageFrom(*l.gm), record(3000, 20, {1, 2, 3}, 2));
        EXPECT_EQ(l.slotRecord(), record(3000, 20, {1, 2, 3}, 2));
        EXPECT_EQ(l.fileRecord(), record(3000, 20, {1, 2, 3}, 2));
    }
}

TEST(CloudExchange, DamagedCloudCopyIsReplacedOnceItReadsBackDamagedAgain) {
    Launch l(LaunchOptions().withFile(record(1000, 10, {1, 2}, 1)));
    const Bytes garbled = {0x00, 0x01, 0x02, 0x03};
    seedSlot(l.w.dir.path(), garbled);
    reconnect(l);
    l.w.frames(6);
    EXPECT_FALSE(l.cs->cloudSettled);

    l.gm->highScore = 1500;
    l.gm->saveGarbage();  // held back; the exchange runs again and meets the same bytes
    EXPECT_EQ(l.svc->slot("Tarvock")->data, garbled);
    l.w.frames(8);
    EXPECT_TRUE(l.cs->cloudSettled);
    EXPECT_EQ(l.slotRecord(), record(1500, 10, {1, 2}, 1));
}

TEST(CloudExchange, SignedInAtCreationWithAFailingExchangeStillAppliesTheLocalSave) {
    Svc::Options o;
    o.signedInAtStart = true;
    o.open = Svc::Fault::Fail;
    Launch l(LaunchOptions().withService(o).withFile(record(4200, 60, {7, 8, 9}, 3)));
    // The shell left the local save to the exchange.
    EXPECT_EQ(l.cs->hasAccess, 1);
    EXPECT_EQ(l.gm->highScore, 0);
    l.w.frames(4);
    EXPECT_EQ(garbageFrom(*l.gm), record(4200, 60, {7, 8, 9}, 3));
    EXPECT_EQ(l.openMarkerCount(), 2);
    EXPECT_EQ(l.fileRecord(), record(4200, 60, {7, 8, 9}, 3));
}

TEST(CloudExchange, SaveBeforeTheExchangeEndsKeepsTheStoredProgress) {
    Svc::Options o;
    o.signedInAtStart = true;
    o.open = Svc::Fault::TimeOut;
    o.timeoutFrames = 100;
    std::vector<int32_t> stored = tvtest::startingPool32();
    stored.insert(stored.begin() + 14, 14);
    Launch l(LaunchOptions().withService(o).withFile(record(4200, 60, stored, 22)));
    EXPECT_EQ(l.gm->highScore, 0);
    l.gm->highScore = 300;     // a run's record, worse than the stored one
    l.gm->maxVehReached = 75;  // better than the stored one
    l.gm->saveGarbage();
    EXPECT_EQ(l.fileRecord(), record(4200, 75, stored, 22));
    EXPECT_TRUE(l.cs->heldBackSave);
}

TEST(CloudExchange, SignInRefusedThenScreenButtonStartsTheExchangeOnce) {
    Svc::Options o;
    o.refuseSignIn = true;
    LogCapture log;
    Launch l(LaunchOptions().withService(o).withFile(record(10, 1, {1}, 1)));
    l.w.frames(5);
    EXPECT_TRUE(log.contains("stuck 200"));
    EXPECT_TRUE(l.cs->once);
    EXPECT_EQ(l.toastCount("Syncing with Cloud"), 0);

    l.svc->options.refuseSignIn = false;
    l.rep->openLeaderBoards();
    EXPECT_FALSE(l.svc->IsAuthenticated());
    l.w.frames(1);  // the sign-in completes at the start of this frame
    EXPECT_TRUE(l.svc->IsAuthenticated());
    EXPECT_FALSE(l.cs->once);
    EXPECT_EQ(l.cs->hasAccess, 1);
    l.rep->openAchievmentsPanel();
    l.w.frames(10);
    EXPECT_EQ(l.toastCount("Syncing with Cloud"), 1);
}

}  // namespace
}  // namespace tv
