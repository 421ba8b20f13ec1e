// Moves between the screens, the spawn-count rule, the lose screen and the store address.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/url_open.h"
#include "shell/StartButtonLook.h"
#include "shell_fixture.h"

namespace {

using tv::GameMonitor;
using V = std::vector<std::string>;
using K = GameMonitor::Constants;

TEST(ShellMenus, SpawnCountOpensAtMostTwentyFiveAboveTheRecord) {
    struct Case {
        // Page p asks for 25 x (p + 1) vehicles, and the rule allows up to maxVeh + 25. With a
        // record of 24, page 1 asks for 50 against a limit of 49 and is refused; with 25 the limit
        // is 50 and it starts. At the far end, page 11 asks for 300, which 275 allows and 274 does
        // not.
        int maxVeh, page;
        bool starts;
    } cases[] = {{0, 0, true},   {0, 1, false}, {24, 1, false},  {25, 1, true},
                 {49, 2, false}, {50, 2, true}, {275, 11, true}, {274, 11, false}};
    const std::string refusal = "Please choose a valid Spawn Number!";
    for (const auto& c : cases) {
        SCOPED_TRACE("maxVehReached " + std::to_string(c.maxVeh) + ", page " +
                     std::to_string(c.page));
        // Each case needs its own shell: the click count has to start at 0, and a page stored by
        // an accepted start would break the check that a refusal stores nothing.
        tvtest::Shell sh;
        sh.toMainMenu();
        sh.gm->maxVehReached = c.maxVeh;
        sh.gm->scrollSnap->GoToScreen(c.page);
        // The frame lets the new page reach spawnum and the colour of the start button before
        // either is read.
        sh.w.frames(1);
        EXPECT_EQ(sh.gm->spawnum, 25 * (c.page + 1));
        // A count that will be refused shows a greyed start button before the press.
        tv::Button* start = sh.button("startButton");
        auto* look = start->GetComponent<tv::StartButtonLook>();
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(start->GetComponent<tv::Image>()->color, c.starts ? look->open : look->closed);
        start->Click();
        sh.w.frames(1);
        // The press clicks once whether the start is accepted or refused.
        EXPECT_EQ(sh.clicks(), 1);
        if (c.starts) {
            EXPECT_TRUE(sh.gm->levelController->activeSelf());
            EXPECT_EQ(sh.screens(), (V{"gameUI"}));
            // The page is stored, not the vehicle count, so the next launch can open the list at
            // the same place.
            EXPECT_EQ(sh.prefs(K::STARTING_PANEL), c.page);
            EXPECT_EQ(sh.toasts(refusal), 0);
        } else {
            EXPECT_FALSE(sh.gm->levelController->activeSelf());
            EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
            EXPECT_FALSE(sh.w.platform.prefs.HasKey(K::STARTING_PANEL));
            EXPECT_EQ(sh.toasts(refusal), 1);
        }
    }
}

TEST(ShellMenus, OptionsReturnWhereTheyWereOpened) {
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.button("optionsButton")->Click();
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "optionsMenu"}));
    sh.button("optionsBack")->Click();
    EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
    // The first play came with the main menu after loading, the second with the return from the
    // options. Going back to the pause menu further down must not add a third.
    EXPECT_EQ(sh.gm->mainMenuAnimation->playCount(), 2);

    // A new shell stands on page 0, whose 25 vehicles are allowed even without a record, so this
    // start is accepted.
    sh.button("startButton")->Click();
    sh.button("pauseButton")->Click();
    EXPECT_TRUE(GameMonitor::GlobalVariables::paused(*sh.w.scene));
    EXPECT_EQ(sh.w.scene->time().timeScale, 0.0f);
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "pauseMenu"}));
    sh.button("pauseOptions")->Click();
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "optionsMenu"}));
    sh.button("optionsBack")->Click();
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "pauseMenu"}));
    EXPECT_TRUE(GameMonitor::GlobalVariables::paused(*sh.w.scene));
    EXPECT_EQ(sh.gm->mainMenuAnimation->playCount(), 2);
    sh.button("resumeButton")->Click();
    EXPECT_EQ(sh.screens(), (V{"gameUI"}));
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*sh.w.scene));
    EXPECT_EQ(sh.w.scene->time().timeScale, 1.0f);
    // Seven presses, one click each: options, back, start, pause, options, back, resume.
    EXPECT_EQ(sh.clicks(), 7);
}

TEST(ShellMenus, MainMenuFromPauseEvaluatesAchievementsThenResumesTime) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& gm = *sh.gm;
    // A starting pool of 37 with none of the display vehicles' indices in it.
    gm.rdmvehPlus = {10, 14, 11, 38, 17, 31, 21, 39, 0, 1, 2, 3, 4, 5, 6, 7};
    gm.rdmveh.clear();
    // The 16 entries above are all different and below 53, so 53 - 16 = 37 indices go into the
    // pool.
    for (int v = 0; v < 53; ++v)
        if (std::find(gm.rdmvehPlus.begin(), gm.rdmvehPlus.end(), v) == gm.rdmvehPlus.end())
            gm.rdmveh.push_back(v);
    gm.theDevider = 21;
    gm.startGame();
    gm.displayPause();
    gm.highScore = 3501;  // opens display vehicle 1, vehicle 14
    // Both baselines are taken after the run has started and paused, so the differences below
    // belong to the one button press.
    std::size_t before = gm.rdmveh.size();
    int clicks = sh.clicks();
    sh.button("pauseMainMenu")->Click();
    // The opened vehicle moves over: the pool gains one entry, and slot 1 of rdmvehPlus changes
    // from 14 to -1.
    EXPECT_EQ(gm.rdmveh.size(), before + 1);
    EXPECT_EQ(gm.rdmvehPlus[1], -1);
    EXPECT_FALSE(GameMonitor::GlobalVariables::paused(*sh.w.scene));
    EXPECT_EQ(sh.w.scene->time().timeScale, 1.0f);
    EXPECT_FALSE(gm.levelController->activeSelf());
    EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
    EXPECT_EQ(sh.clicks(), clicks + 1) << "only the resume's click";
}

TEST(ShellMenus, LoseScreenTexts) {
    struct Case {
        bool vehicle, spawns;
        const char* line;
    } cases[] = {
        {true, true, "- unlocked new Vehicle !!\n- unlocked new Spawns !!"},
        {true, false, "- unlocked new Vehicle !!"},
        {false, true, "- unlocked new Spawns !!"},
        {false, false, " "},
    };
    // One shell serves all four cases, so a flag left standing by one lose screen would show up in
    // the text of the next.
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& gm = *sh.gm;
    gm.startGame();
    for (const auto& c : cases) {
        gm.updateLoseAchievements = c.vehicle;
        gm.updateLoseSpawnAchiement = c.spawns;
        gm.displayLoseMenu(120, false, 3);
        EXPECT_EQ(gm.loseAchievements->text, c.line);
        EXPECT_FALSE(gm.updateLoseAchievements);
        EXPECT_FALSE(gm.updateLoseSpawnAchiement);
        // A second lose screen with nothing new says nothing.
        gm.displayLoseMenu(120, false, 3);
        EXPECT_EQ(gm.loseAchievements->text, " ");
    }
    // The number comes from highScore, not from the score passed in: the calls so far passed 120
    // and the line still says 0.
    EXPECT_EQ(gm.loseHighScore->text, "BEST : 0");
    gm.highScore = 4200;
    gm.displayLoseMenu(120, false, 3);
    EXPECT_EQ(gm.loseHighScore->text, "BEST : 4200");
    // The second argument alone selects the record line; highScore is still 4200 here, and the
    // line carries no number.
    gm.displayLoseMenu(4300, true, 3);
    EXPECT_EQ(gm.loseHighScore->text, "NEW HIGH SCORE !");
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "loseMenu"}));
}

TEST(ShellMenus, LoseCountersClimbFromZeroInFourThirdsOfASecond) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& gm = *sh.gm;
    // t is the progress of the counters, from 0 to 1. Starting at 1 means finished, so nothing
    // writes to the labels until a lose screen sets it back.
    EXPECT_EQ(gm.t, 1.0f);
    gm.loseScore->text = "untouched";
    sh.w.frames(10);
    EXPECT_EQ(gm.loseScore->text, "untouched") << "no counter runs before the first lose screen";
    // spawnum supplies the second number of the vehicle counter, the 50 in "7 / 50".
    gm.spawnum = 50;
    gm.startGame();
    gm.displayLoseMenu(1234, false, 7);
    // Also proves that the counter has started: "untouched" cut by the eight characters of "Score
    // : " leaves "d", on which std::stoi throws.
    auto value = [](const std::string& s, const std::string& prefix) {
        return std::stoi(s.substr(prefix.size()));
    };
    // Below any value expected here, so a first reading of 0 passes.
    int last = -1;
    for (int f = 1; f <= 79; ++f) {
        sh.w.frames(1);
        int v = value(gm.loseScore->text, "Score : ");
        EXPECT_GE(v, last);
        // The strict bound keeps the final score for frame 80. At frame 79, t is 79 x 0.0125 =
        // 0.9875, and 1234 x 0.9875 = 1218.575 is shown as 1219.
        EXPECT_LT(v, 1234) << "frame " << f;
        last = v;
    }
    EXPECT_EQ(last, 1219);  // 1234 x 0.9875
    sh.w.frames(1);         // 80 frames x 0.75 / 60 = 1
    EXPECT_EQ(gm.loseScore->text, "Score : 1234");
    EXPECT_EQ(gm.loseCars->text, "Vehicles : 7 / 50");
    sh.w.frames(30);
    EXPECT_EQ(gm.loseScore->text, "Score : 1234");
    // The next lose screen starts from 0 again.
    gm.displayLoseMenu(-50, false, 0);
    sh.w.frames(1);
    // One frame brings t to 0.0125, and -50 x 0.0125 = -0.625 is shown as -1. Like the 1219 above,
    // this needs rounding to the nearest whole number; cutting off the fraction would give 0 here
    // and 1218 there.
    EXPECT_EQ(gm.loseScore->text, "Score : -1");
    EXPECT_EQ(gm.loseCars->text, "Vehicles : 0 / 50");
}

TEST(ShellMenus, GalleryHidesTheCameraAndKeepsItsState) {
    tvtest::Shell sh;
    sh.toMainMenu();
    auto& rig = sh.rig();
    // Set on the rig itself, without the drop-down, so the gallery has to preserve what the rig
    // holds and cannot rebuild it from the setting.
    rig.mode = tv::CameraRig::TopDown;
    auto target = rig.target;
    sh.button("galleryButton")->Click();
    EXPECT_EQ(sh.screens(), (V{"achievementsCanvas"}));
    // The rig's whole object is switched off, so its mode and target have to last through the
    // inactive frames below.
    EXPECT_FALSE(rig.gameObject().activeSelf());
    sh.w.frames(5);
    sh.button("galleryBack")->Click();
    EXPECT_TRUE(rig.gameObject().activeSelf());
    EXPECT_EQ(rig.mode, tv::CameraRig::TopDown);
    EXPECT_EQ(rig.target, target);
    EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
}

TEST(ShellMenus, CreditsNameTheMakersAndEveryLibraryWithItsLicence) {
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.button("creditsButton")->Click();
    EXPECT_EQ(sh.screens(), (V{"secondMenu", "creditsMenu"}));
    std::string shown;
    // Only text below the credits screen counts, so a name shown on another screen cannot satisfy
    // the check. The line break after each label stops a match from running across two of them.
    for (auto* t : sh.w.scene->FindObjectsOfType<tv::Text>())
        if (t->transform().IsChildOf(sh.gm->creditsMenu->transform())) shown += t->text + "\n";
    for (const char* s :
         {"Tarvock developers", "SDL2 - zlib", "Bullet Physics - zlib", "OpenAL Soft - LGPL-2.1",
          "Dear ImGui - MIT", "GLM - MIT", "stb - public domain / MIT", "libepoxy - MIT",
          "Fontconfig - MIT-style", "CLI11 - BSD-3-Clause", "DejaVu fonts",
          "GoogleTest - BSD-3-Clause", "Google Benchmark - Apache-2.0", "nlohmann/json - MIT"})
        EXPECT_NE(shown.find(s), std::string::npos) << s;
    sh.button("creditsBack")->Click();
    EXPECT_EQ(sh.screens(), (V{"mainMenu"}));
}

TEST(ShellMenus, StorePageGoesToTheOpenerAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    // Replaces the real launcher for the whole process, so no browser opens; returning true
    // reports a successful launch.
    tv::setUrlLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    tvtest::Shell sh;
    sh.toMainMenu();
    sh.gm->displayRateUs();
    sh.button("rateButton")->Click();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0],
              (V{"xdg-open", "https://play.google.com/store/apps/details?id=com.tarvock.game"}));
    EXPECT_EQ(sh.clicks(), 1);
    // The package id is a setting; one that is not a package name opens nothing.
    tv::LogCapture log;
    sh.gm->packageId = "com.tarvock; rm -rf ~";
    sh.gm->GoRateUs();
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(log.contains("not a valid package name"));
    sh.gm->packageId = "org.example.other_game";
    sh.gm->GoRateUs();
    // The count going from 1 to 2 shows that the refused id left nothing behind and that a valid
    // one works again straight after it.
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1][1],
              "https://play.google.com/store/apps/details?id=org.example.other_game");
    // The recorder holds a reference to the local list, so it has to be removed before the list
    // goes out of scope.
    tv::setUrlLauncher(nullptr);
}

}  // namespace
