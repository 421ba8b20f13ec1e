// The local save file across launches: first file, stored records, damaged files, failed
// writes, and the carousel markers that progress opens.
#include <gtest/gtest.h>

#include "../services/launch_fixture.h"
#include "platform/files.h"

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

using tvtest::Launch;
using tvtest::LaunchOptions;
using tvtest::record;

// A divider of 0 counts as unset: it becomes 21 and the record is written at once. Any other
// value, 5 as well as 21, is kept and leaves no file behind.
TEST(ProgressSave, FirstLaunchWritesAFileOnlyWhenTheDividerIsUnset) {
    struct Case {
        int divider;
        bool fileWritten;
        int dividerAfter;
    };
    for (const Case c : {Case{0, true, 21}, Case{21, false, 21}, Case{5, false, 5}}) {
        SCOPED_TRACE(c.divider);
        LogCapture log;
        Launch l(LaunchOptions().withDivider(c.divider));
        EXPECT_TRUE(log.contains("no save file found"));
        EXPECT_EQ(l.gm->theDevider, c.dividerAfter);
        auto rec = l.fileRecord();
        ASSERT_EQ(rec.has_value(), c.fileWritten);
        if (rec) {
            EXPECT_EQ(*rec, record(0, 0, tvtest::startingPool32(), 21));
        }
    }
}

// The scores stay below the first achievement rows (3500 points, 25 vehicles), so nothing joins
// the pool after the load and it can be compared entry by entry.
TEST(ProgressSave, StoredRecordReplacesTheSceneValuesAsStored) {
    // Repeated indexes and an order the scene never had come back unchanged.
    Launch l(LaunchOptions().withFile(record(2000, 20, {5, 3, 3, 9, 40}, 3)));
    EXPECT_EQ(l.gm->highScore, 2000);
    EXPECT_EQ(l.gm->maxVehReached, 20);
    EXPECT_EQ(l.gm->rdmveh, (std::vector<int>{5, 3, 3, 9, 40}));
    EXPECT_EQ(l.gm->theDevider, 3);
    for (auto& h : l.gm->hintText) EXPECT_EQ(h->text, "beat\n previous\n score");
    // Loading does not write the record back.
    EXPECT_EQ(l.localSaves, 0);
}

TEST(ProgressSave, DamagedFileIsSetAsideAndReplacedByAUsableOne) {
    // A sound record, needed only as the source of the 40 bytes of the "cut short" case.
    const Bytes good = encodeGarbage(record(700, 30, {1, 2}, 1));
    // Encoded whole but without a pool, so it is refused for what it holds and not for its form.
    Bytes nullPool = encodeGarbage(garbage{700, 30, std::nullopt, 1});
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"not a record", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a usable progress record"},
        {"cut short", Bytes(good.begin(), good.begin() + 40), "exceeds"},
        {"null pool", nullPool, "the vehicle pool is null"},
        {"empty file", Bytes{}, "truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The divider is already set, so the new file checked below cannot come from the
        // first-launch write, which happens only at 0. The bytes go to disk during setup because
        // they must be there before the launch loads, and withFile takes a record, not raw bytes.
        Launch l(LaunchOptions().withDivider(21).withSetup([&](GameMonitor& gm) {
            ASSERT_TRUE(files::writeAtomic(saveSystem::savePath(gm.platform().dataDir), c.bytes));
        }));
        EXPECT_TRUE(log.contains(c.reason));
        auto aside = files::readAll(l.w.dir.path() / saveSystem::kDamagedName);
        ASSERT_TRUE(aside);
        // The damaged file is kept byte for byte, even when it is empty.
        EXPECT_EQ(*aside, c.bytes);
        // The launch goes on with the scene's values and leaves a file that loads.
        EXPECT_EQ(l.gm->highScore, 0);
        EXPECT_EQ(l.gm->rdmveh, tvtest::startingPool());
        auto rec = l.fileRecord();
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->rdmvehUpdated->size(), tvtest::startingPool().size());
    }
}

TEST(ProgressSave, FailedWriteKeepsProgressInMemoryAndTheOldFile) {
    Launch l(LaunchOptions().withFile(record(100, 10, {1, 2, 3}, 2)));
    const auto before = files::readAll(saveSystem::savePath(l.w.dir.path()));
    // The text returned by the handler becomes the write's error; passing nullptr further down
    // removes the fault.
    files::setWriteFault(l.w.dir.path(), [](const std::filesystem::path&) {
        return std::string("No space left on device");
    });
    LogCapture log;
    l.gm->highScore = 4321;
    l.gm->saveGarbage();
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_EQ(l.gm->highScore, 4321);
    // Compares the whole content, so a partly written file would fail as much as a replaced one.
    EXPECT_EQ(files::readAll(saveSystem::savePath(l.w.dir.path())), before);

    files::setWriteFault(l.w.dir.path(), nullptr);
    // The score is not set again: the 4321 that reaches the file is the one kept in memory through
    // the failed save.
    l.gm->saveGarbage();
    EXPECT_EQ(l.fileRecord()->highScore, 4321);
}

TEST(ProgressSave, MarkersOpenWithTheVehicleCountAndNeverClose) {
    struct Case {
        int maxVehs;
        int open;
    };
    // One marker opens per full 25 vehicles, up to the 11 there are: 24 gives 0, 74 gives 2, 275
    // gives 11, and 300 would give 12 but stays at 11.
    for (const Case c : {Case{24, 0}, Case{25, 1}, Case{74, 2}, Case{275, 11}, Case{300, 11}}) {
        SCOPED_TRACE(c.maxVehs);
        Launch l(LaunchOptions().withFile(record(0, c.maxVehs, tvtest::startingPool32(), 21)));
        EXPECT_EQ(l.openMarkerCount(), c.open);
        // Exactly one marker of each locked and open pair is active.
        for (int k = 0; k < 11; ++k)
            EXPECT_NE(l.lockedMarkers[k]->activeSelf(), l.openMarkers[k]->activeSelf());
    }

    // 100 vehicles open four markers. The record saved next has 30, enough for only one; loading
    // it into the same running game lowers maxVehReached but leaves all four open.
    Launch l(LaunchOptions().withFile(record(0, 100, {1, 2, 3}, 1)));
    EXPECT_EQ(l.openMarkerCount(), 4);
    saveSystem::saveData(record(0, 30, {1, 2, 3}, 1), l.w.dir.path());
    l.gm->loadGarbage();
    l.gm->toDoAfterLoadingData();
    EXPECT_EQ(l.gm->maxVehReached, 30);
    EXPECT_EQ(l.openMarkerCount(), 4);
}

}  // namespace
}  // namespace tv
