// Files in the data folder that are hostile or broken in ways a save must survive: files that
// exist but cannot be read, links planted under the names the game writes, FIFOs and devices
// in a file's place, a damaged cloud index beside a good slot, definitions that no longer name
// every stored achievement, and damaged copies and logs that would pile up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "../services/launch_fixture.h"
#include "child_process.h"
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/files.h"
#include "platform/game_service.h"
#include "platform/log.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using tvtest::ChildChecks;

void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Same entry, same inode and content size: nothing replaced or rewrote it.
struct Identity {
    ino_t ino = 0;
    off_t size = -1;
    bool operator==(const Identity&) const = default;
};
Identity identity(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_size};
}

// The save exists but the game may not read it (permission denied): the launch must not
// write empty progress over it, the player is told, and saves wait until it reads again.
TEST(HostileFiles, UnreadableSaveIsNeverReplacedAndIsMergedOnceItReads) {
    auto r = tvtest::inChild(
        [](ChildChecks& check) {
            const auto pool = tvtest::startingPool32();
            LogCapture log;
            tvtest::Launch L(tvtest::LaunchOptions()
                                 .withFile(tvtest::record(10526, 120, pool, 21))
                                 .withSetup([](GameMonitor& gm) {
                                     ::chmod(saveSystem::savePath(gm.platform().dataDir).c_str(),
                                             0);
                                 }));
            const auto save = saveSystem::savePath(L.w.dir.path());
            const Identity before = identity(save);
            L.w.run(2.5f);
            check(identity(save) == before, "the launch replaced the unreadable save");
            check(!fs::exists(fs::path(save) += ".bad"), "an unreadable save was set aside");
            check(L.toastCount("Progress cannot be saved") == 1, "the player was not told");
            check(log.contains("Permission denied"), "no line naming the reason");

            // A run ends with a larger vehicle count but a smaller score than the stored one.
            L.gm->maxVehReached = 130;
            L.gm->highScore = 200;
            L.gm->saveGarbage();
            L.w.frames(2);
            check(identity(save) == before, "a save replaced the unreadable file");
            check(L.toastCount("Progress cannot be saved") == 2, "the failed save was not shown");
            check(L.gm->maxVehReached == 130, "progress in memory was lost");

            // Readable again: the next save takes in the stored records before writing.
            ::chmod(save.c_str(), 0644);
            L.gm->saveGarbage();
            auto rec = L.fileRecord();
            check(rec && rec->highScore == 10526, "the stored best score was lost");
            check(rec && rec->maxVehs == 130, "the run's vehicle count was not saved");
            check(!L.gm->saveFileUnreadable, "still marked unreadable");
        },
        true);
    if (!r.ran) GTEST_SKIP() << "running as root and cannot drop to another user";
    EXPECT_EQ(r.failed, 0);
}

// achievements.json that cannot be read keeps its step progress; prefs.txt likewise.
TEST(HostileFiles, UnreadableServiceStateAndPreferencesAreNeverReplaced) {
    auto r = tvtest::inChild(
        [](ChildChecks& check) {
            tvtest::World w;
            const auto folder = w.dir.path() / "gameservice";
            const auto file = folder / "achievements.json";
            writeText(file,
                      R"({"a":{"steps":0,"unlocked":true},"inc":{"steps":7,"unlocked":false}})");
            ::chmod(file.c_str(), 0);
            const auto prefsFile = w.dir.path() / "prefs.txt";
            writeText(prefsFile, "tarvock-prefs 1\ni rateUsCounter 6\ni quality 2\n");
            ::chmod(prefsFile.c_str(), 0);
            const Identity before = identity(file), prefsBefore = identity(prefsFile);

            Preferences prefs;
            prefs.open(prefsFile);
            prefs.SetInt("quality", 1);
            check(!prefs.Save(), "the preferences save reported success");
            check(identity(prefsFile) == prefsBefore, "prefs.txt was replaced");

            gs::LocalGameService::Options o;
            o.signedInAtStart = true;
            gs::LocalGameService svc(*w.scene, folder,
                                     R"({"definitions":[{"id":"a","type":"achievement"},
                                        {"id":"b","type":"achievement"},
                                        {"id":"inc","type":"achievement","incremental":true,
                                         "steps":20}]})",
                                     o);
            svc.Initialize(gs::ClientConfiguration::Builder().EnableSavedGames().Build());
            svc.ReportProgress("b", 100);
            svc.IncrementAchievement("inc", 1);
            check(identity(file) == before, "achievements.json was replaced");

            ::chmod(file.c_str(), 0644);
            ::chmod(prefsFile.c_str(), 0644);
            svc.IncrementAchievement("inc", 1);
            auto doc = nlohmann::json::parse(files::readText(file).value_or("{}"), nullptr, false);
            check(doc.value("/a/unlocked"_json_pointer, false), "a stored unlock was lost");
            check(doc.value("/b/unlocked"_json_pointer, false), "this launch's unlock was lost");
            check(doc.value("/inc/steps"_json_pointer, 0) == 9,
                  "stored steps and this launch's were not added up");
            check(prefs.Save(), "the preferences were not written once readable");
            Preferences again;
            again.open(prefsFile);
            check(again.GetInt("quality") == 1 && again.GetInt("rateUsCounter") == 6,
                  "the stored preferences were not merged under this launch's change");
        },
        true);
    if (!r.ran) GTEST_SKIP() << "running as root and cannot drop to another user";
    EXPECT_EQ(r.failed, 0);
}

// Links planted under the names the game writes (its temporaries, the old fixed temporary
// name, the log) must never carry a byte to their targets.
TEST(HostileFiles, PlantedLinksNeverRedirectWrites) {
    tvtest::TempDir dir, outside;
    const auto victim = outside.path() / "victim";
    writeText(victim, "untouched");
    const auto save = saveSystem::savePath(dir.path());
    std::vector<fs::path> links = {fs::path(save) += ".tmp", dir.path() / "prefs.txt.tmp",
                                   dir.path() / "tarvock.log"};
    // The names the next temporaries of this process would take.
    for (int n = 0; n < 64; ++n)
        for (const char* base : {saveSystem::kFileName, "prefs.txt"})
            links.push_back(dir.path() / (std::string(base) + "." + std::to_string(::getpid()) +
                                          "." + std::to_string(n) + ".tmp"));
    for (auto& l : links) fs::create_symlink(victim, l);

    Log::setFile(dir.path() / "tarvock.log");
    Log::error("a line for the log");
    Log::setFile({});
    Preferences prefs;
    prefs.open(dir.path() / "prefs.txt");
    for (int i = 0; i < 5; ++i) {
        prefs.SetInt("quality", i + 1);
        EXPECT_TRUE(prefs.Save());
        EXPECT_TRUE(
            saveSystem::saveData(garbage{100 + i, 10, std::vector<int32_t>{1, 2}, 1}, dir.path()));
    }
    EXPECT_EQ(files::readText(victim), "untouched");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save)));
    auto rec = decodeGarbage(*files::readAll(save));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->highScore, 104);
    // A link in the save's own place is replaced by the file, its target left alone.
    fs::remove(save);
    fs::create_symlink(victim, save);
    EXPECT_TRUE(saveSystem::saveData(garbage{7, 1, std::vector<int32_t>{1}, 1}, dir.path()));
    EXPECT_EQ(files::readText(victim), "untouched");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save)));
}

// A FIFO (or a device) in a file's place: the launch must neither block in open nor read the
// device, and say so in one line. Each case runs in a child that an alarm ends if it hangs.
TEST(HostileFiles, FifoOrDeviceInAFilesPlaceNeverHangsTheLaunch) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& data, const fs::path& assets)> place;
        const char* says;
    };
    auto fifo = [](const fs::path& p) {
        fs::remove(p);
        ::mkfifo(p.c_str(), 0644);
        return p;
    };
    const Case cases[] = {
        {"save", [&](auto& d, auto&) { return fifo(saveSystem::savePath(d)); }, "a FIFO"},
        {"save as a device",
         [](auto& d, auto&) {
             const auto p = saveSystem::savePath(d);
             fs::create_symlink("/dev/zero", p);
             return p;
         },
         "a device"},
        {"preferences", [&](auto& d, auto&) { return fifo(d / "prefs.txt"); }, "a FIFO"},
        {"log", [&](auto& d, auto&) { return fifo(d / "tarvock.log"); }, "not a regular file"},
        {"service definitions", [&](auto&, auto& a) { return fifo(a / "services.json"); },
         "a FIFO"},
        {"camera data", [&](auto&, auto& a) { return fifo(a / "Data/RPG/1_heavy.cam"); },
         "1_heavy.cam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = tvtest::inChild(
            [&](ChildChecks& check) {
                tvtest::World w;
                const auto assets = w.dir.path() / "assets";
                fs::copy(Resources::defaultRoot(), assets, fs::copy_options::recursive);
                w.platform.resources.setRoot(assets);
                const auto planted = c.place(w.dir.path(), assets);
                LogCapture log;
                ::testing::internal::CaptureStderr();
                Log::setFile(w.dir.path() / "tarvock.log");
                w.platform.prefs.open(w.dir.path() / "prefs.txt");
                GameLevel L = buildGameLevel(*w.scene);
                w.run(2.5f);
                Log::setFile({});
                const std::string err = ::testing::internal::GetCapturedStderr();
                check(L.shell.gameMonitor->mainMenu->activeSelf(), "no main menu");
                int lines = log.count(c.says);
                if (std::string(c.name) == "log") lines = err.find(c.says) != err.npos;
                check(lines >= 1, std::string("no line saying ") + c.says);
                struct stat st {};
                check(::lstat(planted.c_str(), &st) == 0, "the planted entry went away");
            },
            false, 20);
        EXPECT_TRUE(r.exited) << "signal " << r.signal << " (14: the launch hung)";
        EXPECT_EQ(r.failed, 0);
    }
}

// Junk in the local service's slot index beside a good slot: the slot keeps its bytes, the
// merge brings its progress, the bad index is set aside and one line says so.
TEST(HostileFiles, JunkSlotIndexIsRebuiltFromTheSlotFilesAndEmptiesNothing) {
    const auto pool = tvtest::startingPool32();
    const files::Bytes cloud = encodeGarbage(tvtest::record(8000, 150, pool, 21));
    for (const char* junk : {"{ this is not json", "[1, 2, 3]", ""}) {
        SCOPED_TRACE(junk);
        LogCapture log;
        gs::LocalGameService::Options o;
        o.signedInAtStart = true;
        tvtest::Launch L(
            tvtest::LaunchOptions().withService(o).withServiceFiles([&](const fs::path& data) {
                const auto folder = data / "gameservice";
                writeText(folder / "slots" / "Tarvock.data",
                          std::string(cloud.begin(), cloud.end()));
                writeText(folder / "slots.json", junk);
            }));
        L.w.run(3.0f);
        const auto folder = L.w.dir.path() / "gameservice";
        auto slot = decodeGarbage(
            files::readAll(folder / "slots" / "Tarvock.data").value_or(files::Bytes{}));
        ASSERT_TRUE(slot) << "the slot lost its record";
        EXPECT_EQ(slot->highScore, 8000);
        EXPECT_EQ(slot->maxVehs, 150);
        EXPECT_EQ(L.gm->highScore, 8000);
        EXPECT_EQ(L.gm->maxVehReached, 150);
        if (*junk) {
            EXPECT_EQ(files::readText(folder / "slots.json.bad"), junk);
            EXPECT_EQ(log.count("slots.json is damaged"), 1);
        }
        auto index = nlohmann::json::parse(files::readText(folder / "slots.json").value_or(""),
                                           nullptr, false);
        EXPECT_TRUE(index.contains("Tarvock")) << index.dump();
    }
}

// Definitions that cannot be read this launch (a partly broken services file) leave the stored
// state of their achievements as it was, also after later writes.
TEST(HostileFiles, StoredAchievementsOutliveAPartlyBrokenDefinitionsFile) {
    tvtest::World w;
    const auto folder = w.dir.path() / "gameservice";
    std::string all = R"({"definitions":[)", part = all;
    nlohmann::json stored = nlohmann::json::object();
    for (int i = 0; i < 8; ++i) {
        const std::string id = "achievement_" + std::to_string(i);
        all += std::string(i ? "," : "") + R"({"id":")" + id + R"(","type":"achievement"})";
        if (i < 4)
            part += std::string(i ? "," : "") + R"({"id":")" + id + R"(","type":"achievement"})";
        stored[id] = {{"steps", 0}, {"unlocked", true}};
    }
    all += R"(,{"id":"new_one","type":"achievement"}]})";
    part += R"(,{"id":"new_one","type":"achievement"},{"id":5},"broken"]})";
    writeText(folder / "achievements.json", stored.dump());
    gs::LocalGameService::Options o;
    o.signedInAtStart = true;
    const auto config = gs::ClientConfiguration::Builder().EnableSavedGames().Build();
    for (const std::string& defs : {part, std::string("{ not json at all")}) {
        gs::LocalGameService svc(*w.scene, folder, defs, o);
        svc.Initialize(config);
        svc.ReportProgress("new_one", 100);
        svc.ReportProgress("achievement_1", 100);
    }
    gs::LocalGameService good(*w.scene, folder, all, o);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(good.achievement("achievement_" + std::to_string(i)).unlocked) << i;
    EXPECT_TRUE(good.achievement("new_one").unlocked);
}

// Every damaged save keeps a copy, a few at most, the newest under ".bad".
TEST(HostileFiles, DamagedCopiesAreKeptNewestFirstAndBounded) {
    tvtest::TempDir dir;
    const auto save = saveSystem::savePath(dir.path());
    for (int i = 0; i < files::kDamagedCopies + 2; ++i) {
        writeText(save, "damaged " + std::to_string(i));
        saveSystem::LoadOutcome outcome{};
        EXPECT_FALSE(saveSystem::loadData(dir.path(), &outcome));
        EXPECT_EQ(outcome, saveSystem::LoadOutcome::Damaged);
    }
    const int last = files::kDamagedCopies + 1;
    EXPECT_EQ(files::readText(fs::path(save) += ".bad"), "damaged " + std::to_string(last));
    for (int k = 1; k < files::kDamagedCopies; ++k)
        EXPECT_EQ(files::readText(fs::path(save) += ".bad." + std::to_string(k)),
                  "damaged " + std::to_string(last - k));
    EXPECT_FALSE(fs::exists(fs::path(save) += ".bad." + std::to_string(files::kDamagedCopies)));
}

// The log stays within a few files of bounded size, within one launch and across launches.
TEST(HostileFiles, LogIsRotatedIntoAFewBoundedFiles) {
    tvtest::TempDir dir;
    const auto log = dir.path() / "tarvock.log";
    const std::string line(1000, 'x');
    const long perFile = static_cast<long>(Log::kMaxFileBytes / line.size());
    Log::setStderr(false);
    for (int launch = 0; launch < 3; ++launch) {
        Log::setFile(log);
        for (long i = 0; i < perFile * 2; ++i) Log::error(line);
        Log::setFile({});
    }
    Log::setStderr(true);
    int count = 0;
    for (auto& e : fs::directory_iterator(dir.path())) {
        ++count;
        EXPECT_LE(e.file_size(), Log::kMaxFileBytes + line.size() + 16) << e.path();
    }
    EXPECT_EQ(count, Log::kFiles);
    EXPECT_TRUE(fs::exists(log.string() + "." + std::to_string(Log::kFiles - 1)));
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// Records from the save or from a cloud slot (which the merge copies into the save) that no
// run can leave: a count near the top of int made START dead for good through a signed sum.
TEST(HostileFiles, OutOfRangeRecordsAreClampedOnReadingAndStartStillWorks) {
    constexpr int kMax = saveSystem::kMaxVehicleCount;
    struct Case {
        int32_t stored;
        int expected;
        bool logged;
    };
    const Case cases[] = {
        {2147483623, kMax, true},
        {std::numeric_limits<int32_t>::max(), kMax, true},
        {kMax + 1, kMax, true},
        {-1, 0, true},
        {std::numeric_limits<int32_t>::min(), 0, true},
        {320, 320, false},  // a long run's recycling phase goes past its spawn count
    };
    for (const bool fromCloud : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((fromCloud ? "cloud slot, " : "save, ") + std::to_string(c.stored));
            tvtest::World w;
            LogCapture log;
            const auto pool = startingPool().pool;
            const garbage rec{5000, c.stored, std::vector<int32_t>(pool.begin(), pool.end()),
                              startingPool().divider};
            if (fromCloud) {
                const auto slots = w.dir.path() / "gameservice" / "slots";
                fs::create_directories(slots);
                const auto bytes = encodeGarbage(rec);
                writeText(slots / "Tarvock.data", std::string(bytes.begin(), bytes.end()));
                gs::LocalGameService::Options o;
                o.signedInAtStart = true;
                gs::installLocalGameService(*w.scene, o);
            } else {
                saveSystem::saveData(rec, w.dir.path());
            }
            GameLevel L = buildGameLevel(*w.scene);
            GameMonitor& gm = *L.shell.gameMonitor;
            w.run(3.0f);
            EXPECT_EQ(gm.highScore, 5000) << "the record was read";
            EXPECT_EQ(gm.maxVehReached, c.expected);
            EXPECT_EQ(log.count("out-of-range records"), c.logged ? 1 : 0);
            if (fromCloud) {  // the merge saved what it took in
                auto saved = decodeGarbage(*files::readAll(saveSystem::savePath(w.dir.path())));
                ASSERT_TRUE(saved);
                EXPECT_EQ(saved->maxVehs, c.expected);
            }
            ASSERT_TRUE(gm.canStart) << "the first page can always be started";
            gm.startGame();
            w.frames(3);
            EXPECT_NE(L.run->currentActveh.get(), nullptr) << "START did nothing";
        }
    }
}

}  // namespace
}  // namespace tv
