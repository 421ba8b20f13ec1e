// Command-line values the option parser must refuse with a message naming the option, beyond
// the cases of the program test: overflowing numbers, sizes out of range, empty names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "app/options.h"
#include "platform/files.h"
#include "test_support.h"

namespace tv {
namespace {

TEST(CommandLine, OutOfRangeAndEmptyValuesAreRefusedByName) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--frames", "99999999999999999999"}, "--frames needs a whole number"},
        {{"--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--dt", "inf"}, "--dt needs seconds in (0, 1]"},
        {{"--dt", "1.5"}, "--dt needs seconds in (0, 1]"},
        {{"--dt", "0.1s"}, "--dt needs seconds"},
        {{"--size", "10x10"}, "--size needs WIDTHxHEIGHT from 16 to 16384"},
        {{"--size", "20000x100"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "640x"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "640*480"}, "--size needs WIDTHxHEIGHT"},
        {{"--size", "-640x480"}, "--size needs WIDTHxHEIGHT"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--screenshot", ""}, "--screenshot needs a file name"},
        {{"--headless", "--scene"}, "option --scene needs a value"},
        {{"--headless", "game"}, "unknown option 'game'"},
    };
    for (const auto& c : cases) {
        std::string err;
        auto o = parseOptions(c.args, err);
        EXPECT_FALSE(o) << c.args.back();
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args.back() << ": " << err;
    }
}

// Every value option takes both spellings, "--opt value" and "--opt=value", to the same effect.
TEST(CommandLine, ValuesGivenWithAnEqualsSignMeanTheSame) {
    std::string err;
    auto a =
        parseOptions({"--frames", "7", "--dt", "0.5", "--size", "640x480", "--seed", "9"}, err);
    auto b = parseOptions({"--frames=7", "--dt=0.5", "--size=640x480", "--seed=9"}, err);
    ASSERT_TRUE(a && b) << err;
    EXPECT_EQ(b->frames, 7);
    EXPECT_DOUBLE_EQ(b->dt, 0.5);
    EXPECT_EQ(b->width, 640);
    EXPECT_EQ(b->height, 480);
    EXPECT_EQ(b->seed, 9u);
    EXPECT_EQ(a->frames, b->frames);
    EXPECT_EQ(a->seed, b->seed);
    EXPECT_FALSE(parseOptions({"--frames=-1"}, err));
    EXPECT_NE(err.find("--frames needs a whole number"), std::string::npos) << err;
}

TEST(CommandLine, VersionAndHelpExitZeroBeforeAnythingRuns) {
    const auto v = tvtest::runTarvock("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("tarvock ", 0), 0u) << v.out;
    EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1) << v.out;
    const auto h = tvtest::runTarvock("--help");
    EXPECT_EQ(h.code, 0);
    for (const char* opt : {"--version", "--size WxH", "--spawns N", "--script FILE"})
        EXPECT_NE(h.out.find(opt), std::string::npos) << opt << "\n" << h.out;
}

// A data folder that cannot hold the saves would lose the session's progress: the program
// refuses it before it plays, and leaves what is there alone.
TEST(CommandLine, DataFolderThatIsAFileIsRefusedBeforeAnythingRuns) {
    tvtest::TempDir dir;
    const auto file = dir.path() / "notes.txt";
    std::ofstream(file) << "not a folder";
    for (const auto& target : {file, file / "deeper"}) {
        const auto [code, out] =
            tvtest::runTarvock("--headless --frames 5 --data-dir '" + target.string() + "'");
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find("is not a folder the game can write"), std::string::npos) << out;
        EXPECT_EQ(out.find("frames"), std::string::npos) << "nothing was played";
    }
    EXPECT_EQ(files::readText(file), "not a folder");
}

}  // namespace
}  // namespace tv
