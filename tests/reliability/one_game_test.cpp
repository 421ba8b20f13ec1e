// One game per data folder: a second game on a folder that another holds says so and exits
// non-zero, or plays without writing anything when asked to; the default folder is checked as
// strictly as one given by hand.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "app/game.h"
#include "platform/files.h"
#include "shell/saveSystem.h"
#include "test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// A second process that holds the folder's lock until the object goes.
struct LockHolder {
    pid_t pid = -1;
    explicit LockHolder(const fs::path& dir) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            files::FolderLock lock;
            const char got = lock.acquire(dir) == files::FolderLock::Outcome::Held ? 'H' : 'F';
            (void)!::write(ready[1], &got, 1);
            for (;;) ::pause();
        }
        char got = 0;
        (void)!::read(ready[0], &got, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        held = got == 'H';
    }
    ~LockHolder() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    bool held = false;
};

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
    return out;
}

TEST(OneGame, ASecondGameOnAHeldFolderSaysSoAndExitsOrPlaysWithoutSaving) {
    tvtest::TempDir dir;
    const garbage best{10526, 120, std::vector<int32_t>{8, 9, 12}, 2};
    ASSERT_TRUE(saveSystem::saveData(best, dir.path()));
    const auto before = files::readAll(saveSystem::savePath(dir.path()));
    const std::string folder = " --data-dir '" + dir.path().string() + "'";
    LockHolder other(dir.path());
    ASSERT_TRUE(other.held);
    const auto listed = entries(dir.path());

    const auto refused = tvtest::runTarvock("--headless --frames 5" + folder);
    EXPECT_EQ(refused.code, kExitFolderBusy) << refused.out;
    EXPECT_NE(refused.out.find("another Tarvock is already playing with the data folder"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("frames 5"), std::string::npos) << "nothing was played";

    // Asked for: the game plays, with a run's worth of frames, and writes nothing at all.
    const auto unsaved = tvtest::runTarvock("--headless --no-save --frames 400" + folder);
    EXPECT_EQ(unsaved.code, 0) << unsaved.out;
    EXPECT_NE(unsaved.out.find("frames 400"), std::string::npos) << unsaved.out;
    EXPECT_EQ(files::readAll(saveSystem::savePath(dir.path())), before);
    EXPECT_EQ(entries(dir.path()), listed);
}

TEST(OneGame, TheLockGoesWithItsProcessHoweverItEnds) {
    tvtest::TempDir dir;
    {
        LockHolder killed(dir.path());
        ASSERT_TRUE(killed.held);
        files::FolderLock mine;
        EXPECT_EQ(mine.acquire(dir.path()), files::FolderLock::Outcome::Busy);
    }
    files::FolderLock mine;
    EXPECT_EQ(mine.acquire(dir.path()), files::FolderLock::Outcome::Held);
    // A link planted as the lock file is refused, never followed.
    tvtest::TempDir other;
    fs::remove(other.path() / files::FolderLock::kFileName);
    fs::create_symlink(other.path() / "elsewhere", other.path() / files::FolderLock::kFileName);
    files::FolderLock linked;
    EXPECT_EQ(linked.acquire(other.path()), files::FolderLock::Outcome::Failed);
    EXPECT_FALSE(fs::exists(other.path() / "elsewhere"));
}

// The default folder is checked as --data-dir is: headless, an unusable one exits 2 with the
// reason before anything is played.
TEST(OneGame, AnUnusableDefaultFolderIsRefusedBeforeAnythingRuns) {
    tvtest::TempDir dir;
    const auto file = dir.path() / "not-a-folder";
    std::ofstream(file) << "x";
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string saved = was ? was : "";
    ::setenv("XDG_DATA_HOME", file.c_str(), 1);
    const auto r = tvtest::runTarvock("--headless --frames 5");
    if (was)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("the data folder " + (file / "tarvock").string() +
                         " is not a folder the game can write"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("frames 5"), std::string::npos);
}

}  // namespace
}  // namespace tv
