/*
 * Builds the start screen: a twelve-page carousel for choosing the number of vehicles, the hint
 * and best-score texts beside it, and the buttons to the other screens. It assembles and wires but
 * decides nothing: the GameMonitor receives the carousel, the page markers, the hint and the
 * animation, and START, QUIT and the screen buttons call its methods. The two service buttons
 * reach their service through the monitor. The screen is handed over inactive, once its parts are
 * in place.
 */
#include "content/screens/screens.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "shell/BestScoreLabel.h"
#include "shell/GameMonitor.h"
#include "shell/StartButtonLook.h"

namespace tv::screens {

// The main menu with the spawn-count carousel.
GameObject* buildMainMenu(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* mainMenu = c.screen("mainMenu");
    Transform* m = &mainMenu->transform();
    ui.label(m, "title", "TARVOCK", Vec2(0, 280), 72, kTitle);
    ui.label(m, "spawnCaption", "VEHICLES", Vec2(0, 150), 30);
    Image* car = ui.panel(m, "spawnCarousel", Vec2(0, 70), Vec2(360, 110), kPlate, {}, true);
    auto* snap = car->gameObject().AddComponent<ScrollSnap>();
    snap->size = Vec2(360, 110);
    snap->pageCount = 12;
    // The orange buttons beside it page it (and take the keyboard's focus); drawn arrows
    // inside it as well would show every arrow twice.
    snap->showArrows = false;
    // Page p offers 25 * (p + 1) vehicles, so the pages run from 25 to 300. The locked marker
    // names the count of the page before: page 3 offers 100 and asks for 75. pageCount above has
    // to match this loop's limit.
    for (int p = 0; p < 12; ++p) {
        GameObject* page = ui.node(&car->transform(), "page" + std::to_string(p));
        ui.label(&page->transform(), "spawnCount" + std::to_string(p), std::to_string(25 * (p + 1)),
                 Vec2(0, 18), 52, Color::white(), Vec2(340, 64));
        // The first page has no markers, so page p sits at index p - 1 in both marker lists: page
        // 1 is entry 0, page 11 entry 10.
        if (p == 0) continue;
        // Above the page dots along the carousel's bottom edge; the locked marker says what
        // opens the page.
        Text* locked = ui.label(&page->transform(), "locked" + std::to_string(p),
                                "LOCKED - reach " + std::to_string(25 * p), Vec2(0, -22), 20,
                                Color(1, 0.35f, 0.35f, 1), Vec2(340, 26));
        Text* open = ui.label(&page->transform(), "unlocked" + std::to_string(p), "OPEN",
                              Vec2(0, -22), 20, Color(0.3f, 1, 0.5f, 1), Vec2(340, 26));
        // Both markers share one spot, so just one of the pair may be active; a page starts as
        // locked.
        open->gameObject().SetActive(false);
        gm->lockedText.push_back(&locked->gameObject());
        gm->unlockedText.push_back(&open->gameObject());
    }
    gm->scrollSnap = snap;
    Ref<ScrollSnap> sr(snap);
    ui.button(
        m, "previousPage", "<", Vec2(-240, 70),
        [sr] {
            if (auto* s = sr.get()) s->PreviousScreen();
        },
        Vec2(80, 80));
    ui.button(
        m, "nextPage", ">", Vec2(240, 70),
        [sr] {
            if (auto* s = sr.get()) s->NextScreen();
        },
        Vec2(80, 80));
    // A dark plate keeps the hint readable over the city behind it.
    Image* hintPlate = ui.panel(m, "hintPlate", Vec2(430, 70), Vec2(200, 100), kPlate, "rounded");
    gm->hintText.push_back(
        ui.label(m, "hint", "", Vec2(430, 70), 24, Color::white(), Vec2(200, 100)));
    // The score to beat, under the hint once there is one.
    auto* best = mainMenu->AddComponent<BestScoreLabel>();
    best->gameMonitor = gm;
    best->plate = hintPlate;
    // As built the plate spans y 20 to 120 and the score label, centred at y -10, lies below it;
    // hence a second centre 25 units lower for when the score shows.
    best->centreWithout = Vec2(430, 70);
    best->centreWith = Vec2(430, 45);
    best->label = ui.label(m, "bestScore", "", Vec2(430, -10), 26, kTitle, Vec2(200, 36));
    best->label->gameObject().SetActive(false);
    Button* start = ui.button(m, "startButton", "START", Vec2(0, -60),
                              call(gm, &GameMonitor::startGame), Vec2(320, 80));
    auto* look = start->gameObject().AddComponent<StartButtonLook>();
    look->gameMonitor = gm;
    look->image = start->GetComponent<Image>();
    look->open = kButton;
    ui.button(m, "optionsButton", "OPTIONS", Vec2(-300, -190),
              call(gm, &GameMonitor::displayOptions));
    ui.button(m, "galleryButton", "GALLERY", Vec2(0, -190),
              call(gm, &GameMonitor::displayAchievements));
    ui.button(m, "creditsButton", "CREDITS", Vec2(300, -190),
              call(gm, &GameMonitor::displayCredits));
    // GPGANL is read at the press, not when the menu is built, so a service assigned later is
    // still found; without a monitor or a service the press does nothing.
    Ref<GameMonitor> gr(gm);
    ui.button(m, "achievementsButton", "ACHIEVEMENTS", Vec2(-300, -290), [gr] {
        if (GameMonitor* g = gr.get())
            if (auto* r = g->GPGANL.get()) r->openAchievmentsPanel();
    });
    ui.button(m, "leaderboardsButton", "LEADERBOARDS", Vec2(0, -290), [gr] {
        if (GameMonitor* g = gr.get())
            if (auto* r = g->GPGANL.get()) r->openLeaderBoards();
    });
    ui.button(m, "quitButton", "QUIT", Vec2(300, -290), call(gm, &GameMonitor::quitGame));
    gm->mainMenuAnimation = mainMenu->AddComponent<Animation>();
    gm->mainMenuAnimation->clip = "mainMenuIn";
    gm->mainMenuAnimation->length = 0.5f;
    mainMenu->SetActive(false);
    gm->mainMenu = mainMenu;
    return mainMenu;
}

}  // namespace tv::screens
