/*
 * Checks that Preferences keeps integers and strings over a save and a reopen, sets a damaged file
 * aside, and keeps going after failed writes. The tests read results back through a second
 * Preferences opened on the same path, so what they see came from disk and not from memory. Write
 * errors are injected by folder with files::setWriteFault: the function returns the error text,
 * and a null function lifts the fault. The last test saves through the World's frame loop instead
 * of calling Save.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "test_support.h"

using namespace tv;

namespace {

TEST(Preferences, SurviveARestartWithStringsAndAbsentKeysReadZero) {
    tvtest::TempDir dir;
    auto path = dir.path() / "prefs.txt";
    {
        Preferences p;
        p.open(path);
        EXPECT_EQ(p.GetInt("timerDeaths"), 0);
        EXPECT_EQ(p.GetString("name"), "");
        p.SetInt("timerDeaths", 105);
        p.SetInt("neg", -7);
        // A line-based file has to escape both the newline and the backslash, or this value would
        // break into two entries or come back changed.
        p.SetString("name", "line one\nback\\slash");
        ASSERT_TRUE(p.Save());
    }
    Preferences q;
    q.open(path);
    EXPECT_EQ(q.GetInt("timerDeaths"), 105);
    EXPECT_EQ(q.GetInt("neg"), -7);
    EXPECT_EQ(q.GetString("name"), "line one\nback\\slash");
    EXPECT_FALSE(q.dirty());
}

TEST(Preferences, DamagedFileIsSetAsideAndDefaultsLoad) {
    // In order: no header, a value that is not a number, an unknown type letter, a number too
    // large for 32 bits, an unknown escape, and an empty file.
    const char* cases[] = {"garbage\n",
                           "tarvock-prefs 1\ni key notanumber\n",
                           "tarvock-prefs 1\nx key 1\n",
                           "tarvock-prefs 1\ni key 99999999999\n",
                           "tarvock-prefs 1\ns key bad\\q\n",
                           ""};
    for (const char* text : cases) {
        tvtest::TempDir dir;
        auto path = dir.path() / "prefs.txt";
        { std::ofstream(path) << text; }
        LogCapture log;
        Preferences p;
        p.open(path);
        EXPECT_EQ(p.GetInt("key"), 0) << text;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "prefs.txt.bad")) << text;
        EXPECT_FALSE(std::filesystem::exists(path)) << text;
        EXPECT_TRUE(log.contains("damaged")) << text;
        // With the damaged file moved away, the same object must be able to write a new one at the
        // old path.
        p.SetInt("key", 3);
        EXPECT_TRUE(p.Save());
        Preferences again;
        again.open(path);
        EXPECT_EQ(again.GetInt("key"), 3);
    }
}

// Two games in one process each have their own data folder: a fault set for one folder fails
// the writes there and below, never the other's, and lifting it lifts it there only.
TEST(Preferences, AWriteFaultBelongsToItsFolder) {
    tvtest::TempDir a, b;
    std::filesystem::create_directories(a.path() / "sub");
    Preferences inA, inSub, inB;
    inA.open(a.path() / "prefs.txt");
    inSub.open(a.path() / "sub" / "prefs.txt");
    inB.open(b.path() / "prefs.txt");
    files::setWriteFault(a.path(),
                         [](const std::filesystem::path&) { return std::string("full"); });
    // An empty string means no error, so b has a fault function installed and its writes still
    // pass.
    files::setWriteFault(b.path(), [](const std::filesystem::path&) { return std::string(); });
    for (Preferences* p : {&inA, &inSub, &inB}) p->SetInt("quality", 1);
    EXPECT_FALSE(inA.Save());
    EXPECT_FALSE(inSub.Save());
    EXPECT_TRUE(inB.Save());
    files::setWriteFault(b.path(), nullptr);
    EXPECT_FALSE(inA.Save()) << "lifting b's fault left a's";
    files::setWriteFault(a.path(), nullptr);
    EXPECT_TRUE(inA.Save());
}

TEST(Preferences, FailedWriteKeepsValueInMemoryLogsOnceAndRetries) {
    tvtest::TempDir dir;
    auto path = dir.path() / "prefs.txt";
    Preferences p;
    p.open(path);
    p.SetInt("quality", 2);
    ASSERT_TRUE(p.Save());
    files::setWriteFault(dir.path(), [](const std::filesystem::path&) {
        return std::string("No space left on device");
    });
    LogCapture log;
    p.SetInt("quality", 3);
    // Two failed saves in a row must leave one log line, which the count below checks.
    EXPECT_FALSE(p.Save());
    EXPECT_FALSE(p.Save());
    files::setWriteFault(dir.path(), nullptr);
    EXPECT_EQ(p.GetInt("quality"), 3);
    EXPECT_EQ(log.count("No space left on device"), 1);
    {
        Preferences onDisk;
        onDisk.open(path);
        EXPECT_EQ(onDisk.GetInt("quality"), 2) << "old file intact";
    }
    EXPECT_TRUE(p.Save());
    Preferences onDisk;
    onDisk.open(path);
    EXPECT_EQ(onDisk.GetInt("quality"), 3);
}

TEST(Preferences, SceneFlushesChangedValuesAtFrameEnd) {
    tvtest::World w;
    w.platform.prefs.SetInt("rateUsCounter", 4);
    // There is no Save call here: one frame has to write the changed value by itself.
    w.frames(1);
    Preferences onDisk;
    onDisk.open(w.dir.path() / "prefs.txt");
    EXPECT_EQ(onDisk.GetInt("rateUsCounter"), 4);
}

}  // namespace
