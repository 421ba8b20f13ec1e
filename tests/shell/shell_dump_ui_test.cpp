// `tarvock --headless --frames N --dump-ui`: what a player would see, read without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/dump_ui.h"
#include "shell_fixture.h"

namespace {

// Runs the built program and hands back its output. The exit code is written through the pointer
// without a check, so code must not be null.
std::string runGameStdout(const std::string& args, int* code) {
    tvtest::ProgramRun r = tvtest::runTarvock(args, "/dev/null");
    *code = r.code;
    return r.out;
}

nlohmann::json jsonLine(const std::string& out) {
    // Finds the object by its opening text, so screens must stay its first key. Without a match
    // the result is a null value, which the callers' is_object check reports along with the
    // output.
    std::size_t at = out.find("{\"screens\"");
    if (at == std::string::npos) return {};
    // The object has to sit on one line. If no newline follows it, the length becomes larger than
    // what is left and substr stops at the end of the text.
    return nlohmann::json::parse(out.substr(at, out.find('\n', at) - at));
}

// The result points into d, which must outlive it and stay unchanged. Null means that no shown
// label has the name.
const nlohmann::json* label(const nlohmann::json& d, const std::string& name) {
    for (auto& l : d["labels"])
        if (l["name"] == name) return &l;
    return nullptr;
}

TEST(ShellDumpUi, GameProgramPrintsTheShownScreensAndLabels) {
    tvtest::TempDir dir;
    int code = 0;
    auto out =
        runGameStdout("--headless --frames 30 --dump-ui --data-dir " + dir.path().string(), &code);
    ASSERT_EQ(code, 0) << out;
    auto loading = jsonLine(out);
    ASSERT_TRUE(loading.is_object()) << out;
    // 30 frames are half a second, still within the loading time; the 150 frames of the second run
    // are 2.5 s, past it.
    EXPECT_EQ(loading["screens"], nlohmann::json({"LoadingData", "secondMenu"}));
    ASSERT_NE(label(loading, "loadingText"), nullptr);
    EXPECT_EQ((*label(loading, "loadingText"))["text"], "Loading...");
    EXPECT_EQ(label(loading, "title"), nullptr) << "the hidden main menu's labels are not listed";

    out =
        runGameStdout("--headless --frames 150 --dump-ui --data-dir " + dir.path().string(), &code);
    auto menu = jsonLine(out);
    ASSERT_TRUE(menu.is_object()) << out;
    EXPECT_EQ(menu["screens"], nlohmann::json({"mainMenu"}));
    const auto* title = label(menu, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ((*title)["text"], "TARVOCK");
    ASSERT_EQ((*title)["color"].size(), 4u);
    EXPECT_DOUBLE_EQ((*title)["color"][0].get<double>(), 1.0);
    // Only the carousel page on show counts as visible.
    ASSERT_NE(label(menu, "spawnCount0"), nullptr);
    EXPECT_EQ((*label(menu, "spawnCount0"))["text"], "25");
    EXPECT_EQ(label(menu, "spawnCount1"), nullptr);
    // The summary line still closes the output.
    EXPECT_NE(out.rfind("frames 150, game time"), std::string::npos);
}

TEST(ShellDumpUi, FollowsTheScreensAsThePlayerMoves) {
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.gm->scrollSnap->GoToScreen(3);
    sh.button("optionsButton")->Click();
    // Read straight after the click with no frame between, so the change of screens must be
    // immediate.
    auto d = nlohmann::json::parse(tv::dumpUi(*sh.w.scene));
    EXPECT_EQ(d["screens"], nlohmann::json({"secondMenu", "optionsMenu"}));
    EXPECT_EQ(label(d, "title"), nullptr);
    ASSERT_NE(label(d, "optionsTitle"), nullptr);
    sh.button("optionsBack")->Click();
    d = nlohmann::json::parse(tv::dumpUi(*sh.w.scene));
    // The carousel was moved to page 3 before the options opened, and it must still be there on
    // the way back.
    ASSERT_NE(label(d, "spawnCount3"), nullptr);
    EXPECT_EQ((*label(d, "spawnCount3"))["text"], "100");
    ASSERT_NE(label(d, "locked3"), nullptr);
    // Of the page's two state labels only the one that applies may be listed.
    EXPECT_EQ(label(d, "unlocked3"), nullptr);
}

}  // namespace
