/*
 * Checks how a program is started without waiting for it, and how a URL is turned into such a
 * start. The first two tests go through spawnDetached itself, once with a real program and then
 * with ones that cannot start. The last puts its own launcher in place, so no browser opens, and
 * clears it at the end because the launcher outlives the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/url_open.h"
#include "test_support.h"

namespace {

// What reaches the program is exactly the vector: quotes, semicolons and $(...) stay text.
TEST(UrlOpen, ArgumentsReachTheProgramUnread) {
    tvtest::TempDir dir;
    auto file = dir.path() / "a b; touch pwned $(id) 'q'";
    ASSERT_TRUE(tv::spawnDetached({"touch", file.string()}));
    // The child runs on its own, so the file may appear after the call returns; wait up to 200 x
    // 10 ms = 2 s.
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(UrlOpen, AMissingProgramIsReportedNotThrown) {
    tv::LogCapture log;
    EXPECT_FALSE(tv::spawnDetached({"tarvock-no-such-opener"}));
    EXPECT_FALSE(tv::spawnDetached({}));
    EXPECT_TRUE(log.contains("cannot start tarvock-no-such-opener"));
}

TEST(UrlOpen, OpensWithXdgOpen) {
    std::vector<std::string> seen;
    tv::setUrlLauncher([&](const std::vector<std::string>& argv) {
        seen = argv;
        return false;
    });
    tv::LogCapture log;
    EXPECT_FALSE(tv::openUrl("market://details?id=a.b"));
    // A desktop opens the store's web page instead.
    const std::string page = "https://play.google.com/store/apps/details?id=a.b";
    EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", page}));
    EXPECT_TRUE(log.contains("could not open " + page));
    EXPECT_FALSE(tv::openUrl("https://example.org/market://details?id=x"));
    EXPECT_EQ(seen[1], "https://example.org/market://details?id=x") << "only a leading scheme";
    tv::setUrlLauncher(nullptr);
}

}  // namespace
