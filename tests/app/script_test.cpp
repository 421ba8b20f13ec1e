// Scripted runs: the script language, the runner on the real game level, and the game
// program driven from outside by a script file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/dump_ui.h"
#include "app/script.h"
#include "content/level.h"
#include "gameplay/VehsMonitor.h"
#include "platform/prefs.h"
#include "platform/render_backend.h"
#include "shell/GameMonitor.h"
#include "test_support.h"
#include "vehicles/AxisTouchButton.h"
#include "vehicles/DriverSeat.h"

using namespace tv;

namespace {

// ---------------------------------------------------------------- the language

TEST(ScriptParse, ReadsTimesQuotedArgumentsAndComments) {
    ScriptError err;
    auto s = parseScript(
        "# a comment line\n"
        "\n"
        "at f0 wait-screen mainMenu   # waits up to 10 s\n"
        "at 2.25 hold Vertical -0.5 1.5\n"
        "at 3 expect-label replayCaption \"from last spawn\\nlimit : 1/30\"\n"
        "at 4 teleport hazard \"pool trap\"\n"
        "at 5 key SPACE 0.5\n"
        "at +f3 dump-ui\n"
        "at +0.5 quit\n",
        true, err);
    ASSERT_TRUE(s) << err.message();
    ASSERT_EQ(s->commands.size(), 7u);
    const auto& c = s->commands;
    EXPECT_TRUE(c[0].atFrame);
    EXPECT_EQ(c[0].atFrameNo, 0);
    EXPECT_EQ(c[0].line, 3);
    // The script gives no limit here and the text after # is dropped, so 10 is the default wait.
    EXPECT_EQ(c[0].seconds, 10);
    EXPECT_EQ(c[1].op, ScriptOp::Hold);
    EXPECT_DOUBLE_EQ(c[1].atSeconds, 2.25);
    EXPECT_EQ(c[1].name, "Vertical");
    EXPECT_DOUBLE_EQ(c[1].value, -0.5);
    EXPECT_DOUBLE_EQ(c[1].seconds, 1.5);
    // The script holds a backslash and an n inside the quotes; the parser turns the pair into a
    // real line break, so a label of two lines fits on one script line.
    EXPECT_EQ(c[2].text, "from last spawn\nlimit : 1/30");
    EXPECT_EQ(c[3].name, "pool trap");
    // Key names match in either case: SPACE here, Up and escape in later tests.
    EXPECT_EQ(c[4].key, Key::Space);
    EXPECT_FALSE(c[4].relative);
    // A plus makes a time relative and an f makes it a frame, independently: +f3 sets both marks,
    // +0.5 only the first.
    EXPECT_TRUE(c[5].relative && c[5].atFrame);
    EXPECT_EQ(c[5].atFrameNo, 3);
    EXPECT_TRUE(c[6].relative && !c[6].atFrame);
}

TEST(ScriptParse, RefusesABadLineWithItsNumberAndReason) {
    struct Case {
        const char* text;
        // Passed on as the switch for development commands. The two cases with false hold commands
        // that are valid otherwise, so the missing switch is the sole reason to refuse them.
        bool dev;
        int line;
        const char* reason;
    };
    // Each text has one mistake, so the reason found is the one meant. The bounds are tried just
    // past their edge where that matters: frame 1000000001 against a limit of 1000000000, and
    // +1000001 seconds against 1000000.
    const Case cases[] = {
        {"at 1 jump", true, 1, "unknown command 'jump'"},
        {"press startButton", true, 1, "expected 'at TIME COMMAND'"},
        {"at soon quit", true, 1, "bad time 'soon'"},
        {"at -1 quit", true, 1, "bad time '-1'"},
        {"at f1.5 quit", true, 1, "bad frame 'f1.5'"},
        {"at +-1 quit", true, 1, "bad time '+-1'"},
        {"at 1 quit now", true, 1, "quit takes nothing"},
        {"at 1 hold Vertical full 2", true, 1, "bad number 'full' for VALUE"},
        {"at 1 hold Vertical 2 2", true, 1, "goes from -1 to 1"},
        {"at 1 hold Vertical 1 0", true, 1, "SECONDS must be above 0"},
        {"at 1 hold Vertical nan 1", true, 1, "bad number 'nan'"},
        {"at 1 select qualityDropDown -1", true, 1, "bad number '-1' for INDEX"},
        {"at 1 key Q 1", true, 1, "unknown key 'Q'"},
        {"at 1 expect-screen lobby", true, 1, "unknown screen 'lobby'"},
        {"at 1 expect-label vehsText \"1 / 25", true, 1, "not closed"},
        {"\n\nat 1 teleport hazard pool", true, 3, "unknown hazard tag 'pool'"},
        {"at 1 teleport moon", true, 1, "not 'moon'"},
        {"at 1 teleport finish", false, 1, "run with --dev"},
        {"at 1 set-time 5", false, 1, "run with --dev"},
        // Numbers the runner adds to its clocks or turns into ints are bounded.
        {"at +f9223372036854775807 quit", true, 1, "bad frame '+f9223372036854775807'"},
        {"at f1000000001 quit", true, 1, "N a whole number from 0 to 1000000000"},
        {"at 1e308 quit", true, 1, "bad time '1e308'"},
        {"at +1000001 quit", true, 1, "bad time '+1000001'"},
        {"at 1 set-time 1e308", true, 1, "set-time goes up to 1000000 seconds"},
        {"at 1 hold Vertical 1 1e300", true, 1, "SECONDS goes up to 1000000"},
        {"at 1 wait-screen mainMenu 1e20", true, 1, "SECONDS goes up to 1000000"},
        {"at 1 teleport behind-vehicle 1e300", true, 1, "SPEED goes up to 1000"},
        {"at 1 set-time -5", true, 1, "seconds >= 0"},
        {"at 1 teleport behind-vehicle 0", true, 1, "SPEED must be above 0"},
    };
    for (const Case& c : cases) {
        ScriptError err;
        EXPECT_FALSE(parseScript(c.text, c.dev, err, "run.txt")) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        // Only a part of the message is compared, so its wording may grow around the reason.
        EXPECT_NE(err.message().find(c.reason), std::string::npos)
            << c.text << " -> " << err.message();
        EXPECT_EQ(err.message().rfind("run.txt line " + std::to_string(c.line) + ": ", 0), 0u)
            << err.message();
    }
}

// ---------------------------------------------------------------- the runner on the level

// The real game level headless, driven by a runner as the headless program drives it.
struct ScriptedGame {
    tvtest::World w;
    GameLevel L;
    std::ostringstream out, err;
    // Declared after the two streams because the runner is given them to write to and they have to
    // outlive it.
    std::unique_ptr<ScriptRunner> runner;
    bool running = true;

    ScriptedGame() { L = buildGameLevel(*w.scene); }
    // Members die in reverse order, which would take L away before the scene inside w. Here the
    // runner goes first and then the scene, while L, the streams and the platform still exist.
    ~ScriptedGame() {
        runner.reset();
        w.scene.reset();
    }
    void start(std::string_view text, bool dev = true) {
        ScriptError e;
        auto s = parseScript(text, dev, e);
        // A failed ASSERT leaves only this helper, not the test that called it, which is also why
        // the helper returns void.
        ASSERT_TRUE(s) << e.message();
        runner = std::make_unique<ScriptRunner>(std::move(*s), out, err, true);
    }
    // Frames of 1/60 s through the runner until it ends the run (or n frames).
    void frames(int n) {
        // The order within a frame matters: input opens its frame, the runner acts, then the scene
        // steps, so a command takes effect in the very step that follows it. When the runner ends
        // the run, no step is made, and the frame count stays at what the script really used.
        for (int i = 0; i < n && running; ++i) {
            w.platform.input.beginFrame();
            if (!(running = runner->beforeFrame(*w.scene))) break;
            w.scene->step(1.0f / 60.0f);
        }
    }
    int runToEnd(std::string_view text, bool dev = true) {
        start(text, dev);
        // 20000 frames are about 333 s at 60 frames a second, far beyond these scripts, so
        // reaching the limit means that the runner hangs.
        frames(20000);
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(running) << "the script never ended";
        return runner->finish();
    }
    nlohmann::json lastDump() const {
        std::string s = out.str();
        // A dump is one line of JSON that opens with its screens, so the last such opening starts
        // the newest dump and the next line break ends it. With no dump in the output the result
        // is a null value.
        std::size_t at = s.rfind("{\"screens\"");
        return at == std::string::npos ? nlohmann::json()
                                       : nlohmann::json::parse(s.substr(at, s.find('\n', at) - at));
    }
    int pref(const char* key) const { return w.platform.prefs.GetInt(key); }
};

// Returns a pointer into the list, or null when the name is absent; the parsed dump has to outlive
// the pointer.
const nlohmann::json* entry(const nlohmann::json& list, const std::string& name) {
    for (auto& e : list)
        if (e["name"] == name) return &e;
    return nullptr;
}

// Commands with the same time run in script order, so the first dump already shows page 3. The
// results are checked twice, in the game's own controls and in the dump, to catch a dump that
// differs from what the UI holds.
TEST(ScriptRunner, UiCommandsActThroughTheModelAndTheDumpListsTheControls) {
    ScriptedGame g;
    const int code = g.runToEnd(
        "at 2.2 page 3\n"
        "at 2.2 dump-ui\n"
        "at 2.3 press optionsButton\n"
        "at 2.4 select cameraDropDown 1\n"
        "at 2.4 press volumeToggle\n"
        "at 2.5 dump-ui\n");
    ASSERT_EQ(code, 0) << g.err.str();
    GameMonitor& gm = *g.L.shell.gameMonitor;
    EXPECT_EQ(gm.scrollSnap->CurrentPage(), 3);
    EXPECT_EQ(gm.cameraDropDown->value(), 1);
    EXPECT_FALSE(gm.volumeToggle->isOn());
    EXPECT_EQ(g.w.platform.listenerVolume, 0) << "the toggle's handler muted the game";

    const std::string all = g.out.str();
    // The first output line is the dump from the main menu, taken before optionsButton; lastDump
    // further down gives the one from the options screen.
    auto menu = nlohmann::json::parse(all.substr(0, all.find('\n')));
    ASSERT_EQ(menu["carousels"].size(), 1u);
    EXPECT_EQ(menu["carousels"][0]["name"], "spawnCarousel");
    EXPECT_EQ(menu["carousels"][0]["page"], 3);
    EXPECT_EQ(menu["carousels"][0]["pages"], 12);
    ASSERT_NE(entry(menu["buttons"], "startButton"), nullptr);
    EXPECT_EQ((*entry(menu["buttons"], "startButton"))["interactable"], true);
    EXPECT_EQ(entry(menu["buttons"], "optionsBack"), nullptr) << "hidden screens stay out";
    // The volume toggle belongs to the options screen, so it is missing here and listed in the
    // second dump, where the carousel is missing in turn.
    EXPECT_TRUE(menu["toggles"].empty());

    auto options = g.lastDump();
    EXPECT_EQ(options["screens"], nlohmann::json({"secondMenu", "optionsMenu"}));
    const auto* cam = entry(options["dropdowns"], "cameraDropDown");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ((*cam)["value"], 1);
    EXPECT_EQ((*cam)["option"], "Top-down");
    const auto* vol = entry(options["toggles"], "volumeToggle");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ((*vol)["on"], false);
    EXPECT_TRUE(options["carousels"].empty());
}

TEST(ScriptRunner, HoldPressesTheOnScreenPedalAndLetsGoAfterItsTime) {
    ScriptedGame g;
    g.start(
        "at 2.2 press startButton\n"
        "at 3 hold Vertical 1 1.5\n"
        "at 3 hold Horizontal 0.5 1\n"
        "at 5 dump-ui\n");
    g.frames(175);  // 3 s on the clock, the holds just began
    VehsMonitor& vm = *g.L.run;
    GameObject* car = vm.currentActveh.get();
    ASSERT_NE(car, nullptr);
    // Copied now, because the vehicle moves on and the distance is measured after the holds.
    const Vec3 start = car->transform().position();
    // 205 frames in all, about 3.4 s: inside both holds, which last until 4 s and 4.5 s.
    g.frames(30);
    EXPECT_TRUE(vm.isAcc);
    // A full 1 on Vertical is what the accelerator pedal stands for, so the hold presses that
    // button rather than writing the axis itself.
    EXPECT_EQ(g.L.shell.gameUI->transform()
                  .Find("accelPedal")
                  ->gameObject()
                  .GetComponent<AxisTouchButton>()
                  ->isPressed,
              1);
    EXPECT_FLOAT_EQ(g.w.platform.input.GetAxis("Horizontal"), 0.5f)
        << "a value no button holds is set like a stick";
    // Tested against a bound and not for 1, because a pressed pedal moves its axis gradually.
    const float ramped = g.w.platform.input.GetAxis("Vertical");
    EXPECT_GT(ramped, 0.5f);
    const DriverSeat* seat = car->GetComponent<DriverSeat>();
    ASSERT_NE(seat, nullptr);
    EXPECT_EQ(seat->writer(), DriverWriter::Script) << "the stick goes through the seat";
    EXPECT_TRUE(seat->input.isAcc) << "with the held button's pedal kept";
    // 285 frames in all make 4.75 s, later than the end of the longer hold at 4.5 s but before the
    // dump at 5 s, so the runner is still active when the release is checked.
    g.frames(80);  // past both holds
    EXPECT_EQ(seat->writer(), DriverWriter::None);
    EXPECT_FALSE(vm.isAcc);
    EXPECT_FLOAT_EQ(g.w.platform.input.GetAxis("Horizontal"), 0.0f);
    EXPECT_LT(g.w.platform.input.GetAxis("Vertical"), ramped) << "released, it returns to 0";
    EXPECT_GT(glm::length(car->transform().position() - start), 2.0f) << "the throttle drove";
    // 385 frames in all make about 6.4 s, past the last command at 5 s.
    g.frames(100);
    EXPECT_FALSE(g.running) << "headless, the run ends with the script";
    EXPECT_EQ(g.runner->finish(), 0);
}

TEST(ScriptRunner, KeyHoldsTheKeyForItsTime) {
    ScriptedGame g;
    g.start("at 2.2 press startButton\nat 3 key Up 1\nat 5 quit\n");
    // About 3.1 s, just after the key went down at 3 s. The 60 frames added below lead to about
    // 4.1 s, just after its release at 4 s and well before the quit at 5 s.
    g.frames(185);
    EXPECT_TRUE(g.w.platform.input.GetKey(Key::Up));
    EXPECT_TRUE(g.L.run->isAcc) << "the keyboard driver took the key";
    g.frames(60);
    EXPECT_FALSE(g.w.platform.input.GetKey(Key::Up));
    EXPECT_FALSE(g.L.run->isAcc);
}

// A command whose time has passed still waits for the one before it, so each restart marked with
// the teleport's time happens once the lose menu is up. A wait may take 4 s, from 3 to 7 for the
// first, which is why the rounds start 4 s apart.
TEST(ScriptRunner, EveryHazardTagLosesTheRunThroughItsOwnEvent) {
    ScriptedGame g;
    // Four runs, each lost in a hazard of another kind, restarted from the lose menu.
    const int code = g.runToEnd(
        "at 2.2 press startButton\n"
        "at 3 teleport hazard \"pool trap\"\n"
        "at 3 wait-screen loseMenu 4\n"
        "at 3 press restartButton\n"
        "at 7 teleport hazard \"death trap\"\n"
        "at 7 wait-screen loseMenu 4\n"
        "at 7 press restartButton\n"
        "at 11 teleport hazard \"gas trap\"\n"
        "at 11 wait-screen loseMenu 4\n"
        "at 11 press restartButton\n"
        "at 15 teleport hazard \"fuel trap\"\n"
        "at 15 wait-screen loseMenu 4\n");
    ASSERT_EQ(code, 0) << g.err.str();
    // Each kind of loss has its own stored counter, so exactly 1 in each shows that no teleport
    // ended in another hazard's event.
    EXPECT_EQ(g.pref("poolDeaths"), 1);
    EXPECT_EQ(g.pref("pipeDeaths"), 1);
    EXPECT_EQ(g.pref("gasDeaths"), 1);
    EXPECT_EQ(g.pref("fuelDeaths"), 1);
    EXPECT_EQ(g.pref("crashDeaths"), 0) << "nothing else was hit on the way";
    EXPECT_EQ(g.pref("timerDeaths"), 0);
}

TEST(ScriptRunner, BehindVehicleDrivesIntoAnEarlierVehicle) {
    // The first vehicle is sent to the finish because the command needs an earlier vehicle to
    // drive into; a later test shows it refused when there is none.
    ScriptedGame g;
    const int code = g.runToEnd(
        "at 2.2 press startButton\n"
        "at 3 teleport finish\n"
        "at 6 teleport behind-vehicle 30\n"
        "at 6 wait-screen loseMenu 4\n");
    ASSERT_EQ(code, 0) << g.err.str();
    EXPECT_EQ(g.pref("crashDeaths"), 1);
    EXPECT_EQ(g.L.run->lateVehConter, 1);
}

TEST(ScriptRunner, ANameTheUiDoesNotHaveStopsTheRunBeforeItsFirstFrame) {
    // The misspelt name belongs to a line due at 9 s. Names are checked against the UI before
    // anything runs, so even the valid first line has no effect.
    ScriptedGame g;
    const int code = g.runToEnd("at 2.2 press startButton\nat 9 press startButon\n");
    EXPECT_EQ(code, ScriptRunner::kScriptError);
    EXPECT_NE(g.err.str().find("line 2: the UI has no button or toggle named 'startButon'"),
              std::string::npos)
        << g.err.str();
    EXPECT_EQ(g.w.scene->time().frameCount, 0);
    EXPECT_FALSE(g.L.shell.levelController->activeSelf()) << "line 1 never ran";
}

TEST(ScriptRunner, ACommandTheGameCannotTakeNowStopsWithoutEffect) {
    struct Case {
        const char* script;
        const char* message;
    };
    // These scripts parse well and name real controls; only the moment is wrong. At 0.5 s the
    // loading screen is still up, at 2.2 s the menu is there but no run, and at 2.3 s the run has
    // just its first vehicle.
    const Case cases[] = {
        {"at 0.5 press startButton\n",
         "line 1: press startButton: not shown now (screens: "
         "LoadingData, secondMenu)"},
        {"at 2.2 teleport finish\n", "line 1: teleport finish: no run is under way"},
        {"at 2.2 set-time 1\n", "line 1: set-time: no run is under way"},
        {"at 2.2 press startButton\nat 2.3 teleport behind-vehicle 20\n",
         "line 2: teleport behind-vehicle: no earlier vehicle in this run"},
    };
    for (const Case& c : cases) {
        ScriptedGame g;
        EXPECT_EQ(g.runToEnd(c.script), ScriptRunner::kScriptError) << c.script;
        EXPECT_NE(g.err.str().find(c.message), std::string::npos) << g.err.str();
        // One more call after the stop must give false again, so a caller that goes on looping
        // cannot revive the script.
        EXPECT_FALSE(g.runner->beforeFrame(*g.w.scene)) << "a stopped script stays stopped";
    }
}

TEST(ScriptRunner, FailedChecksSayWhatWasShown) {
    struct Case {
        const char* script;
        const char* message;
    };
    // A failed check has a result code apart from that of a command that cannot be carried out.
    // The cases cover a wrong text, a label on a hidden screen, a screen not yet there and a wait
    // that runs out.
    const Case cases[] = {
        {"at 2.2 expect-label spawnCount0 \"50\"\n",
         "line 1: expect-label spawnCount0: expected \"50\", shows \"25\""},
        {"at 2.2 expect-label loseTitle \"GAME OVER\"\n", "no such label is shown"},
        {"at 1 expect-screen mainMenu\n", "not shown (screens: LoadingData, secondMenu)"},
        {"at 0 wait-screen loseMenu 1\n", "line 1: wait-screen loseMenu: not shown within 1"},
    };
    for (const Case& c : cases) {
        ScriptedGame g;
        EXPECT_EQ(g.runToEnd(c.script), ScriptRunner::kCheckFailed) << c.script;
        EXPECT_NE(g.err.str().find(c.message), std::string::npos) << g.err.str();
    }
}

TEST(ScriptRunner, APausedGameWithNothingToResumeItEndsInsteadOfHanging) {
    // Times in seconds follow the game clock, which a pause stops, so the quit at 5 s could never
    // come due. The runner notices the standstill and gives up.
    ScriptedGame g;
    const int code = g.runToEnd(
        "at 2.2 press startButton\n"
        "at 3 pause\n"
        "at 3 expect-screen pauseMenu\n"
        "at 5 quit\n");
    EXPECT_EQ(code, ScriptRunner::kScriptError);
    EXPECT_NE(g.err.str().find("line 4: waits for game time, but the game time has stopped"),
              std::string::npos)
        << g.err.str();
    // The pause comes at 3 s, frame 180; from there the runner may wait its stall limit, with 5
    // frames of slack for the steps around it.
    EXPECT_LE(g.w.scene->time().frameCount, 180 + ScriptRunner::kStalledFrames + 5);

    // With a frame to resume at, the same pause goes on to the end.
    ScriptedGame h;
    // A time given as a frame still comes due in a pause, because frames go on being counted while
    // the game clock stands.
    EXPECT_EQ(h.runToEnd("at 2.2 press startButton\n"
                         "at 3 pause\n"
                         "at f400 press resumeButton\n"
                         "at 5 expect-screen gameUI\n"),
              0)
        << h.err.str();
    // The clock stands at 3 s until frame 400 and then needs 2 s more to reach 5, which is 120
    // frames.
    EXPECT_GE(h.w.scene->time().frameCount, 400 + 120);
}

TEST(ScriptRunner, ARunEndedBeforeTheScriptIsReported) {
    ScriptedGame g;
    g.start("at 2.2 press startButton\nat 30 dump-ui\n");
    // 200 frames are about 3.3 s, far short of the line due at 30 s, so finish is called with that
    // line still open.
    g.frames(200);
    ASSERT_TRUE(g.running);
    EXPECT_EQ(g.runner->finish(), ScriptRunner::kCheckFailed);
    EXPECT_NE(g.err.str().find("line 2: the run ended before this line was done"),
              std::string::npos)
        << g.err.str();
}

// ---------------------------------------------------------------- the program

struct Program {
    int code = -1;
    std::string out, err;
};

Program runProgram(const std::string& args, const tvtest::TempDir& dir) {
    // The helper that starts the program returns its exit code and standard output; the error
    // stream goes through a file in dir, read back once the program has ended.
    const auto errFile = dir.path() / "stderr.txt";
    const tvtest::ProgramRun r = tvtest::runTarvock(args, errFile.string());
    Program p;
    p.code = r.code;
    p.out = r.out;
    std::ifstream e(errFile);
    p.err.assign(std::istreambuf_iterator<char>(e), {});
    return p;
}

std::vector<nlohmann::json> dumps(const std::string& out) {
    std::vector<nlohmann::json> all;
    std::istringstream in(out);
    // The program prints other lines too, such as its frame count, so only those that open like a
    // dump are parsed.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("{\"screens\"", 0) == 0) all.push_back(nlohmann::json::parse(line));
    return all;
}

TEST(ScriptProgram, AFirstRunDrivenFromOutside) {
    tvtest::TempDir dir;
    const auto script = dir.path() / "first_run.txt";
    // The stream is a temporary, so the file is written and closed before the program starts. In
    // the raw string the caption's \n stays two characters, for the script parser to turn into a
    // line break. Relative times keep the script independent of how long loading takes, and they
    // bracket the closing delay: 2.9 s after the pool the game screen is still up, 0.2 s later the
    // lose menu is.
    std::ofstream(script) << R"(# A first run of 25 vehicles: a finish, a pool, a replay.
at 0 wait-screen mainMenu 5
at +0 expect-label spawnCount0 "25"
at +0.1 press startButton
at +0.5 hold Vertical 1 1
at +0.5 teleport finish
at +0.5 expect-label vehsText "1 / 25"
at +0 dump-ui
at +0.5 teleport hazard "pool trap"
at +2.9 expect-screen gameUI
at +0 dump-ui
at +0.2 expect-screen loseMenu
at +0 dump-ui
at +0.1 press replayButton
at +0.5 set-time 0
at +3.3 expect-label replayCaption "from last spawn\nlimit : 1/30"
at +0 dump-ui
)";
    const auto data = dir.path() / "data";
    Program p = runProgram(
        "--headless --dev --script " + script.string() + " --data-dir " + data.string(), dir);
    ASSERT_EQ(p.code, 0) << p.err;
    auto d = dumps(p.out);
    // One dump each after the finish, during the closing delay, on the lose menu and at the end of
    // the replay, in that order.
    ASSERT_EQ(d.size(), 4u) << p.out;
    EXPECT_EQ((*entry(d[0]["labels"], "vehsText"))["text"], "1 / 25");
    EXPECT_EQ(d[1]["screens"], nlohmann::json({"gameUI"})) << "the closing delay runs";
    EXPECT_EQ(d[2]["screens"], nlohmann::json({"secondMenu", "loseMenu"}));
    ASSERT_NE(entry(d[2]["buttons"], "replayButton"), nullptr);
    EXPECT_EQ((*entry(d[3]["labels"], "replayCaption"))["text"], "from last spawn\nlimit : 1/30");

    Preferences prefs;
    // Read from the file the ended program left behind, which shows that the counters were saved
    // and not just held in memory.
    prefs.open(data / "prefs.txt");
    EXPECT_EQ(prefs.GetInt("poolDeaths"), 1) << "the pool lost the first run";
    EXPECT_EQ(prefs.GetInt("timerDeaths"), 1) << "the clock lost the replay";
}

// QUIT ends the program at the frame it is pressed: a line after it never runs.
TEST(ScriptProgram, QuitFromTheMenuEndsTheProgram) {
    tvtest::TempDir dir;
    const auto script = dir.path() / "quit.txt";
    std::ofstream(script) << "at 0 wait-screen mainMenu 5\n"
                             "at +0.1 key escape 0.1\n"
                             "at +0.2 expect-screen quitMenu\n"
                             "at +0 press quitConfirm\n"
                             "at +30 expect-screen mainMenu\n";
    Program p = runProgram(
        "--headless --script " + script.string() + " --data-dir " + (dir.path() / "data").string(),
        dir);
    // A line left undone gives exit code 1; a script that cannot be read or parsed gives 2, as the
    // next test shows.
    EXPECT_EQ(p.code, 1) << p.err;
    EXPECT_NE(p.err.find("line 5"), std::string::npos) << p.err;
    const auto at = p.out.rfind("frames ");
    ASSERT_NE(at, std::string::npos) << p.out;
    // The number after "frames " has to stay under 240, or 4 s at 60 frames a second. Waiting for
    // the last line would have taken 30 s, at least 1800 frames.
    EXPECT_LT(std::stol(p.out.substr(at + 7)), 60 * 4) << p.out;
}

TEST(ScriptProgram, ABadScriptExitsWithTwoAndLeavesNoTrace) {
    tvtest::TempDir dir;
    const auto script = dir.path() / "bad.txt";
    // The second line would be valid with --dev. The whole script is parsed before the game is set
    // up, so its valid first line leaves nothing behind either.
    std::ofstream(script) << "at 2.2 press startButton\nat 3 teleport finish\n";
    const auto data = dir.path() / "data";
    Program p =
        runProgram("--headless --script " + script.string() + " --data-dir " + data.string(), dir);
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(
        p.err.find(script.string() + " line 2: teleport is a development command; run with --dev"),
        std::string::npos)
        << p.err;
    EXPECT_FALSE(std::filesystem::exists(data)) << "the game never started";

    // A script file that does not exist ends with the same code as one with a bad line.
    p = runProgram("--headless --script " + (dir.path() / "none.txt").string() + " --data-dir " +
                       data.string(),
                   dir);
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(p.err.find("cannot read the script"), std::string::npos) << p.err;
}

TEST(ScriptProgram, PicturesHeadless) {
    tvtest::TempDir dir;
    const auto script = dir.path() / "pictures.txt";
    const auto png = dir.path() / "menu.png";
    // At 2.5 s loading is over, as in the tests above that use the menu from 2.2 s on.
    std::ofstream(script) << "at 2.5 screenshot " << png.string() << "\n";
    Program p = runProgram("--headless --size 320x180 --script " + script.string() +
                               " --data-dir " + (dir.path() / "data").string(),
                           dir);
    ASSERT_EQ(p.code, 0) << p.err;
    RgbImage img;
    // ASSERT, because the sizes below mean nothing unless the picture was written and can be
    // decoded.
    ASSERT_TRUE(loadPng(png.string(), img));
    EXPECT_EQ(img.width, 320);
    EXPECT_EQ(img.height, 180);
}

}  // namespace
