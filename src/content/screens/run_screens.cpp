// The screens of a run: its display, the pause screen and the lose screen.
#include "content/screens/controls_card.h"
#include "content/screens/screens.h"
#include "shell/GameMonitor.h"
#include "shell/KeyHints.h"

namespace tv::screens {

GameObject* buildPause(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    GameObject* pause = c.screen("pauseMenu");
    Transform* p = &pause->transform();
    ui.label(p, "pauseTitle", "PAUSED", Vec2(0, 240), 56, kTitle);
    ui.button(p, "resumeButton", "RESUME", Vec2(0, 120), call(gm, &GameMonitor::endPause));
    ui.button(p, "pauseOptions", "OPTIONS", Vec2(0, 25), call(gm, &GameMonitor::displayOptions));
    ui.button(p, "pauseMainMenu", "MAIN MENU", Vec2(0, -70), call(gm, &GameMonitor::endGame));
    // What drives, read from the binding table each time the screen shows.
    ControlsCardLook look;
    look.centre = Vec2(0, -240);
    look.size = Vec2(600, 190);
    look.plate = kPanel;
    look.actionWidth = 190;
    look.heading = "CONTROLS";
    buildControlsCard(ui, p, "pauseHints", "pauseHint", look);
    pause->SetActive(false);
    gm->pauseMenu = pause;
    return pause;
}

// The run controller's labels, the minimap and the pedals live here.
GameObject* buildGameUI(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    ShellScene& out = c.out;
    GameObject* gameUI = c.screen("gameUI");
    Transform* g = &gameUI->transform();
    ui.button(g, "pauseButton", "II", Vec2(590, 310), call(gm, &GameMonitor::displayPause),
              Vec2(80, 80));
    // Plates under the timer and the counters: white text alone vanishes over road marks, lit
    // windows and the sky.
    ui.panel(g, "timerPlate", Vec2(0, 320), Vec2(340, 60), kPlate, "rounded");
    ui.panel(g, "scorePlate", Vec2(-520, 297), Vec2(200, 104), kPlate, "rounded");
    out.timerText = ui.label(g, "timerText", "00 : 00 : 000", Vec2(0, 320), 44);
    out.scoreText =
        ui.label(g, "scoreText", "0", Vec2(-520, 320), 40, Color::white(), Vec2(220, 50));
    out.vehsText =
        ui.label(g, "vehsText", "0 / 25", Vec2(-520, 270), 30, Color::white(), Vec2(220, 40));
    // The speed, top right beside the timer: over the sky and the facades, clear of the road,
    // the arrow's band, the minimap below it and the pedals.
    ui.panel(g, "speedPlate", Vec2(345, 320), Vec2(190, 60), kPlate, "rounded");
    out.speedText = ui.label(g, "speedText", "0", Vec2(310, 320), 44, Color::white(), Vec2(110, 50),
                             Text::Align::Right);
    ui.label(g, "speedUnit", "km/h", Vec2(408, 314), 22, Color(0.85f, 0.88f, 0.92f, 1),
             Vec2(70, 30), Text::Align::Left);
    // The run controller places the encouragement at x 100, 550 and 1050 from the display's
    // left edge; this holder turns those into three places across the view, clear of the
    // counters, the minimap and the pedals.
    GameObject* cheers = ui.node(g, "encouragementArea", Vec2(-575, 230));
    out.encouragement =
        ui.label(&cheers->transform(), "encouragement", "", Vec2(100, -209), 36, kTitle);
    out.encouragement->gameObject().SetActive(false);
    ui.panel(g, "minimap", Vec2(520, 170), Vec2(200, 200), Color::white(), "minimap");
    // The controls, for the first seconds of every run: top left under the counters, over the
    // houses beside the street rather than the road ahead.
    ControlsCardLook look;
    // Pause has its button beside the timer; the card keeps to driving, above the places the
    // encouragement pops up at and left of where the arrow swings when it points sideways.
    look.centre = Vec2(-402, 185);
    look.size = Vec2(456, 110);
    look.plate = Color(kPlate.r, kPlate.g, kPlate.b, 0.7f);
    look.fontSize = 18;
    look.rows = 3;
    look.pad = 10;
    look.actionWidth = 150;
    GameObject* card = &buildControlsCard(ui, g, "firstTripHints", "tripHint", look)->gameObject();
    card->SetActive(false);
    // Below the level controller, so it wakes with every run.
    GameObject* timer = ui.node(&gm->levelController->transform(), "firstTripHintsTimer");
    timer->AddComponent<FirstTripHints>()->card = card;
    gameUI->SetActive(false);
    gm->gameUI = gameUI;
    out.gameUI = gameUI;
    return gameUI;
}

GameObject* buildLose(ScreenContext& c) {
    UiBuilder& ui = c.ui;
    GameMonitor* gm = c.gm;
    ShellScene& out = c.out;
    GameObject* lose = c.screen("loseMenu");
    Transform* l = &lose->transform();
    ui.label(l, "loseTitle", "GAME OVER", Vec2(0, 270), 60, kTitle);
    gm->loseReason = ui.label(l, "loseReason", " ", Vec2(0, 218), 30, Color(1.0f, 0.55f, 0.45f, 1),
                              Vec2(900, 44));
    gm->loseScore = ui.label(l, "loseScore", "Score : 0", Vec2(0, 170), 40);
    gm->loseHighScore = ui.label(l, "loseHighScore", "BEST : 0", Vec2(0, 115), 34);
    gm->loseCars = ui.label(l, "loseCars", "Vehicles : 0 / 25", Vec2(0, 60), 34);
    gm->loseAchievements = ui.label(l, "loseAchievements", " ", Vec2(0, -10), 28,
                                    Color(0.5f, 1, 0.6f, 1), Vec2(700, 80));
    ui.button(l, "restartButton", "RESTART", Vec2(-300, -200), call(gm, &GameMonitor::restartGame));
    ui.button(l, "loseMainMenu", "MAIN MENU", Vec2(300, -200), call(gm, &GameMonitor::endGame));
    out.replayButton = ui.button(l, "replayButton", "REPLAY", Vec2(0, -200), {}, Vec2(260, 90));
    out.repeatImage = out.replayButton->GetComponent<Image>();
    out.replayCaption = ui.label(l, "replayCaption", "from last spawn\nlimit : 0/30", Vec2(0, -285),
                                 22, Color::white(), Vec2(300, 60));
    lose->SetActive(false);
    gm->loseMenu = lose;
    return lose;
}

}  // namespace tv::screens
