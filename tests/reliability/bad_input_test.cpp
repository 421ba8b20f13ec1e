// Bad input where it enters the game: stored settings out of range, a save whose pool does not
// fit the vehicle templates, broken camera data sets and service definitions, and cloud
// payloads that are not a progress record. Each is logged, gets a safe value, and leaves the
// other files alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../services/launch_fixture.h"
#include "content/level.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/camera_rig.h"
#include "shell/CameraMonitor.h"
#include "shell/QualityAdaption.h"
#include "vehicles/CarEvents.h"

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

void writeText(const std::filesystem::path& p, const std::string& text) {
    // The folders may not exist yet when a test prepares its files. An existing file is replaced,
    // and binary mode writes the text byte for byte.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Launches the real game and waits for the main menu.
struct Game {
    tvtest::World w;
    // Optional because the level can be built only after `prepare` has run. It is declared after
    // the world so that it is destroyed first, while the scene it was built in still exists.
    std::optional<GameLevel> L;
    GameMonitor* gm = nullptr;

    // `prepare` runs before the level is built: files in the data folder, the resource root.
    explicit Game(const std::function<void(tvtest::World&)>& prepare = {}) {
        if (prepare) prepare(w);
        // Opened after `prepare`, so a prefs.txt written there is what the launch reads.
        w.platform.prefs.open(w.dir.path() / "prefs.txt");
        L = buildGameLevel(*w.scene);
        gm = L->shell.gameMonitor;
        w.run(2.2f);
        w.frames(1);
    }
    // Starts a run on the first page and lets the first trip begin.
    VehsMonitor& startRun() {
        // The returned monitor belongs to the level and lives as long as this Game.
        gm->startGame();
        w.frames(3);
        return *L->run;
    }
    // The active vehicle reaches its finish; the next trip begins.
    void finishTrip() {
        // Sets the vehicle's finish flag instead of driving it there, then gives the game three
        // frames to bring on the next one. Without a current vehicle it just lets the frames pass.
        if (auto* ev = L->run->currentCarEvents.get()) ev->check = true;
        w.frames(3);
    }
};

TEST(BadInput, OutOfRangeSettingsShowAndStoreWhatTheControlsCanShow) {
    // Has to exist before the Game, since the lines looked for below are logged during the launch.
    LogCapture log;
    Game g([](tvtest::World& w) {
        writeText(w.dir.path() / "prefs.txt",
                  "tarvock-prefs 1\ni quality 99\ni autoQuality 7\ni ActiveAwakeCam -5\n"
                  "i mutedGame 3\ni startingPanel 40\n");
    });
    GameMonitor& gm = *g.gm;
    Platform& pf = g.w.platform;
    const int top = pf.quality.count() - 1;
    struct Case {
        const char* key;
        int bad, stored;
    };
    // A quality that is too high goes to the highest level there is; the other four go to 0, from
    // above or below their range.
    const Case cases[] = {{"quality", 99, top},
                          {"autoQuality", 7, 0},
                          {"ActiveAwakeCam", -5, 0},
                          {"mutedGame", 3, 0},
                          {"startingPanel", 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(log.count("settings: stored " + std::string(c.key) + " " + std::to_string(c.bad) +
                            " is outside"),
                  1);
        // Checked without any input from a player: the launch itself puts the repaired value into
        // the preferences.
        EXPECT_EQ(pf.prefs.GetInt(c.key), c.stored);
    }
    // What the shell shows agrees with what it stores.
    EXPECT_EQ(gm.qualityDropDown->value(), top);
    EXPECT_EQ(pf.quality.GetQualityLevel(), top);
    EXPECT_EQ(pf.screen.width, 1280);
    // A stored 0 does not mean off here: it stands for automatic quality on and, for mutedGame,
    // for sound on.
    EXPECT_TRUE(gm.autoQualityToggle->isOn());
    EXPECT_TRUE(gm.autoQualityScript->enabled());
    EXPECT_EQ(gm.cameraDropDown->value(), 0);
    EXPECT_EQ(gm.cameraControl->mode, CameraRig::ThirdPerson);
    EXPECT_TRUE(gm.volumeToggle->isOn());
    EXPECT_EQ(pf.listenerVolume, 1.0f);
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 0);
    EXPECT_TRUE(gm.canStart) << "the first page can always be started";

    // The file on disk holds the repaired values; the next launch logs nothing.
    Preferences again;
    // A second Preferences object reads the file afresh, so this checks what was saved and not
    // what the running game holds in memory.
    again.open(g.w.dir.path() / "prefs.txt");
    for (const auto& c : cases) EXPECT_EQ(again.GetInt(c.key), c.stored) << c.key;
    EXPECT_TRUE(std::filesystem::exists(saveSystem::savePath(g.w.dir.path())));
}

TEST(BadInput, SavedPoolOutsideTheTemplatesNeverLeavesATripWithoutAVehicle) {
    const int templates = vehicleTemplateCount();
    struct Case {
        const char* name;
        std::vector<int32_t> pool;
        int divider;
        const char* says;
    };
    // The first unusable index past the end is the template count itself, which varies with the
    // data; the expected text therefore stops after "500, -3, ". The other entries, 7, 8 and 40,
    // must have templates for the count of 3 to hold.
    const Case cases[] = {
        {"indexes without a template",
         {500, -3, 7, 8, templates, 40},
         3,
         "3 of 6 indexes have no template: 500, -3, "},
        {"divider above the pool", {8, 9, 40}, 10, "divider 10 for 3 entries"},
        {"negative divider", {8, 9, 40, 41}, -4, "divider -4 for 4 entries"},
        {"no usable index", {-1, 1000}, 1, "no vehicle of the pool exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Best score and vehicle record, both 0, then the pool and its divider.
        const garbage stored{0, 0, c.pool, c.divider};
        Game g([&](tvtest::World& w) { saveSystem::saveData(stored, w.dir.path()); });
        // Loading does not repair the pool. The unusable entries are dealt with when a run starts,
        // which is why the log is checked after startRun().
        EXPECT_EQ(g.gm->rdmveh, std::vector<int>(c.pool.begin(), c.pool.end()))
            << "the shell keeps the record as stored";
        // False for the last case alone. There any existing template will do, while in the others
        // the vehicle has to come from the saved pool.
        const bool anyUsable = std::any_of(c.pool.begin(), c.pool.end(),
                                           [&](int32_t p) { return p >= 0 && p < templates; });
        VehsMonitor& vm = g.startRun();
        EXPECT_EQ(log.count(c.says), 1);
        // Eight trips are more than the longest pool has entries, six, so the choice is also
        // tested beyond one pass through it.
        for (int trip = 0; trip < 8; ++trip) {
            GameObject* car = vm.currentActveh.get();
            ASSERT_NE(car, nullptr) << "trip " << trip;
            const int v = g.L->spawn->rdmveh;
            ASSERT_TRUE(v >= 0 && v < templates) << v;
            if (anyUsable) {
                EXPECT_NE(std::find(c.pool.begin(), c.pool.end(), v), c.pool.end())
                    << "vehicle " << v << " is not from the pool";
            }
            g.finishTrip();
        }
        // The pool is reported when the run starts, not again on each of the eight trips.
        EXPECT_EQ(log.count("unusable vehicle pool"), 1) << "one line per run";
    }
}

TEST(BadInput, NegativeRecordsInASaveStillLetTheFirstPageStart) {
    LogCapture log;
    const auto pool = startingPool().pool;
    // Only the two records are bad. The pool is the one a new player starts with, so nothing else
    // can keep the run from starting.
    const garbage stored{-500, -100, std::vector<int32_t>(pool.begin(), pool.end()), 21};
    Game g([&](tvtest::World& w) { saveSystem::saveData(stored, w.dir.path()); });
    EXPECT_EQ(
        log.count(
            "save: out-of-range records (best score -500, vehicles -100) read as best score 0, "
            "vehicles 0"),
        1);
    EXPECT_EQ(g.gm->highScore, 0);
    EXPECT_EQ(g.gm->maxVehReached, 0);
    ASSERT_TRUE(g.gm->canStart);
    EXPECT_NE(g.startRun().currentActveh.get(), nullptr);
}

// A copy of the data folder in which the test breaks files.
std::filesystem::path copyData(tvtest::World& w) {
    // Call it from `prepare`: the resource root has to change before the level loads its data. The
    // tests then break files in the temporary folder and leave the real data as it is.
    auto root = w.dir.path() / "assets";
    std::filesystem::copy(Resources::defaultRoot(), root, std::filesystem::copy_options::recursive);
    w.platform.resources.setRoot(root);
    return root;
}

TEST(BadInput, BrokenCameraDataSetsStillGiveEveryModeAView) {
    LogCapture log;
    Game g([](tvtest::World& w) {
        auto root = copyData(w);
        // Replaces one camera file with a line that cannot be parsed, while the whole TopDown
        // folder goes below: one broken file and one absent set in the same launch.
        writeText(root / "Data/RPG/1_heavy.cam", "mode = 0\ndistance = far\n");
        std::filesystem::remove_all(root / "Data/TopDown");
        // Saved to disk because the Game opens the preferences again after this.
        w.platform.prefs.SetInt("ActiveAwakeCam", 3);
        w.platform.prefs.Save();
    });
    EXPECT_TRUE(log.contains("1_heavy.cam: line 2: distance needs a number, got 'far'"));
    EXPECT_EQ(log.count("camera data: expected three sets"), 1);
    CameraMonitor& cm = *g.L->shell.cameraMonitor;
    // Three entries per mode are needed even where files were lost; fatal, because an entry is
    // read by index next.
    ASSERT_EQ(cm.rpgDatas.size(), 3u);
    ASSERT_EQ(cm.topDownDatas.size(), 3u);
    EXPECT_EQ(cm.topDownDatas[0]->mode, CameraRig::TopDown);

    // Top-down was stored: the run's camera follows the vehicle from above.
    CameraRig& rig = *g.gm->cameraControl;
    VehsMonitor& vm = g.startRun();
    ASSERT_NE(vm.currentActveh.get(), nullptr);
    g.w.run(1.0f);
    EXPECT_EQ(rig.mode, CameraRig::TopDown);
    EXPECT_EQ(rig.target.get(), vm.currentActveh.get());
    const Vec3 car = vm.currentActveh->transform().position();
    const Vec3 cam = rig.transform().position();
    EXPECT_GT(cam.y - car.y, 10.0f) << "the camera is above the vehicle";
    // Compares the ground plane only, x and z; the height has just been checked by itself.
    EXPECT_LT(glm::distance(Vec2(cam.x, cam.z), Vec2(car.x, car.z)),
              cm.topDownDatas[0]->maxDistance);
}

TEST(BadInput, BrokenServiceDefinitionsLeaveTheGamePlayable) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* says;
    };
    const Case cases[] = {
        {"missing", nullptr, "no definitions in the services data"},
        {"not JSON", "{ ids: ", "the settings hold no \"ids\" object"},
        {"wrong fields", R"({"ids": {"achievement_time_out": 5}, "definitions": "none"})",
         "no id for achievement_time_out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Game g([&](tvtest::World& w) {
            auto root = copyData(w);
            // A null text means the file is removed; an empty text would have meant an empty file.
            if (c.text)
                writeText(root / "services.json", c.text);
            else
                std::filesystem::remove(root / "services.json");
        });
        EXPECT_TRUE(log.contains(c.says));
        // A lost run reports to the service; with no ids the reports are dropped with a line.
        VehsMonitor& vm = g.startRun();
        ASSERT_NE(vm.currentActveh.get(), nullptr);
        // Leaves the run 0.05 s on its clock, so it is lost almost at once; the time that follows
        // lets the lose menu come up.
        vm.timer = 0.05f;
        g.w.run(3.5f, 0.05f);
        EXPECT_TRUE(g.gm->loseMenu->activeSelf());
        // The loss is counted locally even though the service has no id to report it under.
        EXPECT_EQ(g.w.platform.prefs.GetInt("timerDeaths"), 1);
        EXPECT_TRUE(log.contains("no service id for"));
    }
}

TEST(BadInput, CloudPayloadThatIsNoProgressRecordIsNeverMerged) {
    // A valid record except for its class name. Its score of 9000 is far above the local 1200, so
    // a merge by mistake would show.
    Bytes otherType = encodeGarbage(tvtest::record(9000, 300, {1, 2, 3}, 1));
    const std::string cls = "garbage";
    auto at = std::search(otherType.begin(), otherType.end(), cls.begin(), cls.end());
    ASSERT_NE(at, otherType.end());
    // "profile" and "garbage" both have seven letters, so the name is swapped in place and no
    // length or offset in the payload changes.
    std::copy_n("profile", cls.size(), at);
    Bytes junk(10u << 20);
    Random rng;
    for (auto& b : junk) b = static_cast<uint8_t>(rng.Range(0, 256));
    struct Case {
        const char* name;
        Bytes payload;
        const char* says;
    };
    const Case cases[] = {{"another type", otherType, "class \"profile\" is not garbage"},
                          {"10 MiB of junk", junk, "the slot holds no progress record"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const garbage local = tvtest::record(1200, 30, {4, 5, 6}, 2);
        tvtest::Launch l(tvtest::LaunchOptions().withFile(local));
        // Taken before the sign-in, to show later that the refused payload did not cause the save
        // file to be rewritten.
        const auto fileBefore = files::readAll(saveSystem::savePath(l.w.dir.path()));
        // Another device left this in the slot; the sign-in a frame later opens it.
        l.svc->addConflictingVersion("Tarvock", c.payload, "other device");
        l.w.frames(6);
        EXPECT_EQ(log.count(c.says), 1);
        EXPECT_EQ(log.count("cloud load: the slot holds no progress record"), 1);
        // The flag stays false because no usable record came out of the slot.
        EXPECT_FALSE(l.cs->cloudSettled);
        EXPECT_EQ(garbageFrom(*l.gm), local) << "nothing of the payload reached the shell";
        EXPECT_EQ(files::readAll(saveSystem::savePath(l.w.dir.path())), fileBefore);

        // The next save finds the same bytes again and replaces them with the local progress.
        l.gm->highScore = 1300;
        l.gm->saveGarbage();
        l.w.frames(8);
        EXPECT_EQ(l.fileRecord()->highScore, 1300);
        EXPECT_EQ(l.slotRecord(), l.fileRecord());
    }
}

}  // namespace
}  // namespace tv
