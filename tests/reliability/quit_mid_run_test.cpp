// Quitting in the middle of a run: the scene goes down as the engine's does (every enabled
// component disabled, then every awoken one destroyed), so the run controller going down saves
// the run's larger vehicle count, however the game ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "shell/saveSystem.h"
#include "test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Logs its own teardown callbacks by object name, so the order across the whole hierarchy can be
// compared as one list.
struct Probe : ComponentT<Probe> {
    // Owned by the test; it must be set before the first callback, which uses it unchecked.
    std::vector<std::string>* events = nullptr;
    void OnDisable() override { events->push_back("disable " + name()); }
    void OnDestroy() override { events->push_back("destroy " + name()); }
};

TEST(QuitMidRun, TheSceneDisablesEverythingThenDestroysItInHierarchyOrder) {
    tvtest::World w;
    std::vector<std::string> events;
    auto probe = [&](const char* name, Transform* parent) {
        GameObject* go = w.scene->CreateGameObject(name, parent);
        go->AddComponent<Probe>()->events = &events;
        return go;
    };
    GameObject* a = probe("a", nullptr);
    probe("a/child", &a->transform());
    GameObject* off = probe("switched off", nullptr);
    // Switched off only after it was added to an active object, so it has awoken: it is due a
    // destroy but no disable.
    off->GetComponent<Probe>()->setEnabled(false);
    // The parent is inactive before the child gets its probe, so the child never awakes and must
    // appear in neither half of the list.
    GameObject* hidden = w.scene->CreateGameObject("hidden");
    hidden->SetActive(false);
    probe("never awake", &hidden->transform());
    probe("b", nullptr);
    w.frames(1);
    // Drops whatever the set-up and the first frame recorded, leaving only what shutdown does.
    events.clear();

    w.scene->shutdown();
    const std::vector<std::string> expected = {
        "disable a",       "disable a/child",      "disable b", "destroy a",
        "destroy a/child", "destroy switched off", "destroy b"};
    EXPECT_EQ(events, expected);
    // A second shutdown and two more frames must add nothing to the list.
    w.scene->shutdown();
    w.frames(2);
    EXPECT_EQ(events, expected) << "once only, and no frame after it";
}

// A first run of 25 vehicles with three trips home, then the game ends one of four ways.
TEST(QuitMidRun, EveryEndingSavesTheRunsVehicleCount) {
    // Each teleport to the finish counts one trip, and the label check proves the count is 3
    // before the game is ended. The dump comes last because the signal cases wait for its text.
    // The string ends in a newline, so a case's ending can be appended as its own line.
    const std::string trips = R"(at 0 wait-screen mainMenu 5
at +0.1 press startButton
at +0.5 teleport finish
at +0.5 teleport finish
at +0.5 teleport finish
at +0.5 expect-label vehsText "3 / 25"
at +0 dump-ui
)";
    struct Case {
        const char* name;
        const char* ending;  // the script's last line
        const char* args;
        int signal;
    };
    // Signal 0 means the game ends by itself. The signal cases end their script with a quit 1000
    // seconds away, so the game is still running when the signal arrives.
    const Case cases[] = {
        {"a script's quit", "at +0.2 quit\n", "", 0},
        {"the end of --frames", "", " --frames 420", 0},
        {"SIGTERM", "at +1000 quit\n", "", SIGTERM},
        {"SIGINT", "at +1000 quit\n", "", SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tvtest::TempDir dir;
        const auto script = dir.path() / "run.txt";
        std::ofstream(script) << trips << c.ending;
        const auto data = dir.path() / "data";
        const std::string args = "--headless --dev --script '" + script.string() +
                                 "' --data-dir '" + data.string() + "'" + c.args;
        if (!c.signal) {
            const auto r = tvtest::runTarvock(args, (dir.path() / "err.txt").string());
            EXPECT_EQ(r.code, 0) << r.out;
        } else {
            // A signal needs a live process to go to, so the game is forked here with its output
            // on a pipe.
            int out[2];
            ASSERT_EQ(::pipe(out), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::dup2(out[1], 1);
                ::close(out[0]);
                // With exec the shell is replaced by the game, so pid is the game's own and the
                // signal reaches it directly.
                const std::string cmd =
                    std::string("exec ") + TARVOCK_BINARY_DIR + "/tarvock " + args + " 2>/dev/null";
                ::execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
                ::_exit(127);
            }
            ::close(out[1]);
            // The dump comes once the three trips are home; then the signal.
            std::string seen;
            char buf[4096];
            ssize_t n;
            // The search covers all the text so far, since the marker may be split between two
            // reads. If the game dies early, read returns 0 and the loop ends.
            while (seen.find("{\"screens\"") == std::string::npos &&
                   (n = ::read(out[0], buf, sizeof buf)) > 0)
                seen.append(buf, static_cast<std::size_t>(n));
            ::kill(pid, c.signal);
            // Reads on until end of file, so the game cannot block on a full pipe while it shuts
            // down.
            while (::read(out[0], buf, sizeof buf) > 0) {
            }
            ::close(out[0]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the game";
        }
        // The data folder is new for each case, so a 3 in it can only come from this run.
        auto bytes = files::readAll(saveSystem::savePath(data));
        ASSERT_TRUE(bytes);
        auto rec = decodeGarbage(*bytes);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->maxVehs, 3) << "the run's vehicle count was not saved";
    }
}

}  // namespace
}  // namespace tv
