#include "content/menus.h"

#include <array>
#include <functional>

#include "platform/audio.h"
#include "platform/camera_rig.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "platform/primitives.h"
#include "platform/render.h"
#include "platform/sound_synth.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/GPGAuthentificationAndCloudSaving.h"
#include "services/androidToast.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "shell/QualityAdaption.h"
#include "shell/WorldMonitor.h"
#include "shell/minimapCamera.h"
#include "shell/notifSound.h"
#include "shell/unlocked.h"

namespace tv {

const std::vector<std::string>& screenNames() {
    static const std::vector<std::string> names{
        "LoadingData", "mainMenu", "secondMenu",  "optionsMenu", "pauseMenu",
        "gameUI",      "loseMenu", "creditsMenu", "rateMenu",    "achievementsCanvas"};
    return names;
}

const std::vector<std::string>& creditLines() {
    static const std::vector<std::string> lines{
        "TARVOCK",
        "Design, code and sound: the Tarvock developers",
        "",
        "Built with",
        "SDL2 - zlib licence",
        "Bullet Physics - zlib licence",
        "OpenAL Soft - LGPL-2.1",
        "Dear ImGui - MIT licence",
        "GLM - MIT licence",
        "stb - public domain / MIT licence",
        "libepoxy - MIT licence",
        "FreeType - FreeType licence (FTL)",
        "DejaVu fonts - DejaVu fonts licence",
        "GoogleTest - BSD-3-Clause, Google Benchmark - Apache-2.0",
        "nlohmann/json - MIT licence",
    };
    return lines;
}

namespace {

// Canvas palette.
constexpr Color kPanel{0.08f, 0.09f, 0.12f, 0.92f};
constexpr Color kBackdrop{0.0f, 0.0f, 0.0f, 0.55f};
constexpr Color kButton{0.95f, 0.62f, 0.12f, 1.0f};
constexpr Color kCaption{0.1f, 0.1f, 0.1f, 1.0f};
constexpr Color kTitle{1.0f, 0.86f, 0.3f, 1.0f};

class UiBuilder {
  public:
    explicit UiBuilder(Scene& s) : s_(s) {}

    GameObject* node(Transform* parent, const std::string& name, Vec2 pos = Vec2(0)) {
        GameObject* go = s_.CreateGameObject(name, parent);
        go->transform().setLocalPosition(Vec3(pos, 0));
        return go;
    }
    GameObject* panel(Transform* parent, const std::string& name, Vec2 pos, Vec2 size, Color c,
                      bool takesPresses = false) {
        GameObject* go = node(parent, name, pos);
        auto* img = go->AddComponent<Image>();
        img->size = size;
        img->color = c;
        img->raycastTarget = takesPresses;
        return go;
    }
    Text* label(Transform* parent, const std::string& name, const std::string& text, Vec2 pos,
                int fontSize = 32, Color c = Color::white(), Vec2 size = Vec2(600, 50)) {
        GameObject* go = node(parent, name, pos);
        auto* t = go->AddComponent<Text>();
        t->text = text;
        t->fontSize = fontSize;
        t->color = c;
        t->size = size;
        t->raycastTarget = false;
        return t;
    }
    Button* button(Transform* parent, const std::string& name, const std::string& caption, Vec2 pos,
                   std::function<void()> onClick, Vec2 size = Vec2(260, 64)) {
        GameObject* go = panel(parent, name, pos, size, kButton, true);
        auto* b = go->AddComponent<Button>();
        b->size = size;
        if (onClick) b->AddListener(std::move(onClick));
        label(&go->transform(), name + "Label", caption, Vec2(0), 28, kCaption, size);
        return b;
    }
    Toggle* toggle(Transform* parent, const std::string& name, const std::string& caption, Vec2 pos,
                   bool on) {
        GameObject* go = panel(parent, name, pos, Vec2(48, 48), Color::white(), true);
        auto* t = go->AddComponent<Toggle>();
        t->size = Vec2(48, 48);
        t->SetIsOnWithoutNotify(on);
        label(&go->transform(), name + "Label", caption, Vec2(-230, 0), 28, Color::white(),
              Vec2(380, 48));
        return t;
    }
    Dropdown* dropdown(Transform* parent, const std::string& name, const std::string& caption,
                       Vec2 pos, std::vector<std::string> options) {
        GameObject* go = panel(parent, name, pos, Vec2(300, 52), Color::white(), true);
        auto* d = go->AddComponent<Dropdown>();
        d->size = Vec2(300, 52);
        d->options = std::move(options);
        d->SetValueWithoutNotify(0);
        label(&go->transform(), name + "Label", caption, Vec2(-330, 0), 28, Color::white(),
              Vec2(300, 52));
        return d;
    }

  private:
    Scene& s_;
};

// Handlers hold a handle, so a press after the shell is gone does nothing.
std::function<void()> call(GameMonitor* gm, void (GameMonitor::*fn)()) {
    Ref<GameMonitor> r(gm);
    return [r, fn] {
        if (GameMonitor* g = r.get()) (g->*fn)();
    };
}

// Spread over the city, where the menus have something to look at.
constexpr std::array<Vec3, 11> kMenuPoints{{{-420, 0, -150},
                                            {-330, 0, 60},
                                            {-240, 0, -90},
                                            {-150, 0, 40},
                                            {-60, 0, -170},
                                            {40, 0, 10},
                                            {110, 0, -120},
                                            {-460, 0, 85},
                                            {-280, 0, -200},
                                            {-20, 0, -60},
                                            {-370, 0, -30}}};

}  // namespace

ShellScene buildShell(Scene& scene) {
    Scene::BuildScope scope(scene);
    ShellScene out;
    UiBuilder ui(scene);

    // Game-service side first: the sign-in starts at its own creation, before the shell's.
    GameObject* services = scene.CreateGameObject("Services");
    auto* toaster = services->AddComponent<androidToast>();
    auto* reporter = services->AddComponent<GPGAchievmentsAndLeaderBoards>();
    GameObject* signInGo = scene.CreateGameObject("Sign-in");
    auto* signIn = signInGo->AddComponent<GPGAuthentificationAndCloudSaving>();
    signIn->cloudSaveName = "Tarvock";

    // ---- camera rig and menu points, before the shell: the rig reads the stored mode at its
    // own creation ----
    std::vector<GameObject*> menuPoints;
    GameObject* points = scene.CreateGameObject("Menu Camera Points");
    for (std::size_t i = 0; i < kMenuPoints.size(); ++i) {
        GameObject* p =
            scene.CreateGameObject("Menu Point " + std::to_string(i), &points->transform());
        p->transform().setPosition(kMenuPoints[i]);
        p->transform().setEulerAngles(Vec3(0, static_cast<float>(i) * 33.0f, 0));
        menuPoints.push_back(p);
    }
    GameObject* camGo = scene.CreateGameObject("Main Camera");
    camGo->setTag("MainCamera");
    // The locators are the minimap's markers, not part of the street view.
    camGo->AddComponent<Camera>()->cullingMask = ~(1u << Camera::kMinimapLayer);
    auto* rig = camGo->AddComponent<CameraRig>();
    // A target at creation lets the rig start in the stored mode.
    rig->target = menuPoints.front();
    GameObject* rainLocator = scene.CreateGameObject("Rain Locator", &camGo->transform());
    rainLocator->transform().setLocalPosition(Vec3(0, 0, 6));
    out.cameraRig = rig;
    if (auto* audio = scene.system<AudioSystem>()) audio->listener = camGo;

    // ---- shell object, click sound, quality adapter ----
    GameObject* shellGo = scene.CreateGameObject("GameMonitor");
    auto* gm = shellGo->AddComponent<GameMonitor>();
    out.gameMonitor = gm;
    auto* clickSrc = shellGo->AddComponent<AudioSource>();
    clickSrc->clip = synthClip("click");
    clickSrc->spatialBlend = 0;
    gm->buttonClick = clickSrc;

    gm->cameraControl = rig;
    for (GameObject* p : menuPoints) gm->cameraTargerts.push_back(p);
    gm->androidToaster = toaster;
    reporter->gameMonitor = gm;
    gm->GPGANL = reporter;
    signIn->gameMonitor = gm;
    gm->GPGCS = signIn;

    GameObject* qaGo = scene.CreateGameObject("QualityAdaption", &shellGo->transform());
    auto* qa = qaGo->AddComponent<QualityAdaption>();
    qa->gameMonitor = gm;
    // The shell's creation decides; an adapter enabled here would take a step regardless.
    qa->setEnabled(false);
    gm->autoQualityScript = qa;
    out.qualityAdaption = qa;

    // ---- world: lights and grounds the ambience switches ----
    GameObject* world = scene.CreateGameObject("World");
    GameObject* dayLight = scene.CreateGameObject("Directional Light", &world->transform());
    dayLight->transform().setEulerAngles(Vec3(50, -30, 0));
    {
        auto* sun = dayLight->AddComponent<Light>();
        sun->type = Light::Type::Directional;
        sun->shadows = true;  // drawn on the levels that have a shadow map
    }
    dayLight->AddComponent<Environment>();
    GameObject* nightLights = scene.CreateGameObject("Night Lights", &world->transform());
    {
        auto* env = nightLights->AddComponent<Environment>();
        env->priority = 1;
        env->sunColor = Color(0.45f, 0.5f, 0.75f);
        env->sunIntensity = 0.18f;
        env->ambient = Color(0.08f, 0.09f, 0.16f);
        env->skyColor = Color(0.02f, 0.03f, 0.08f);
        env->fogColor = Color(0.04f, 0.05f, 0.1f);
        auto* moon = nightLights->AddComponent<Light>();
        moon->type = Light::Type::Directional;
        moon->intensity = 0.2f;
        moon->color = Color(0.6f, 0.65f, 1.0f);
    }
    nightLights->SetActive(false);
    GameObject* menuLights = scene.CreateGameObject("Menu Lights", &world->transform());
    for (std::size_t i = 0; i < kMenuPoints.size(); ++i) {
        GameObject* l =
            scene.CreateGameObject("Street Light " + std::to_string(i), &menuLights->transform());
        l->transform().setPosition(kMenuPoints[i] + Vec3(0, 8, 0));
        auto* pl = l->AddComponent<Light>();
        pl->color = Color(1.0f, 0.8f, 0.5f);
        pl->range = 40;
    }
    menuLights->SetActive(false);
    // Ground looks over the city's bounds (x -476.5..140.5, z -215..100).
    auto ground = [&](const std::string& name, Color c) {
        GameObject* g = scene.CreateGameObject(name, &world->transform());
        g->transform().setPosition(Vec3(-168, -0.02f, -57.5f));
        g->transform().setLocalScale(Vec3(640, 1, 340));
        auto* r = g->AddComponent<Renderer>();
        r->mesh = primitives::plane();
        r->castShadows = false;
        auto m = std::make_shared<Material>();
        m->name = name;
        m->color = c;
        r->setSharedMaterial(m);
        return g;
    };
    GameObject* daySoil = ground("Day Soil", Color(0.36f, 0.5f, 0.3f));
    GameObject* nightSoil = ground("Night Soil", Color(0.1f, 0.14f, 0.12f));
    nightSoil->SetActive(false);

    // ---- minimap camera ----
    GameObject* miniGo = scene.CreateGameObject("Minimap Camera");
    miniGo->transform().setPosition(Vec3(-168, minimapCamera::kHeight, -57.5f));
    miniGo->transform().setEulerAngles(Vec3(90, 0, 0));
    {
        auto* cam = miniGo->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 60;
        cam->depth = -1;
        cam->aspect = 1;
        cam->targetTexture = std::make_shared<RenderTexture>();
        cam->targetTexture->name = "minimap";
    }
    out.minimap = miniGo->AddComponent<minimapCamera>();

    // ---- level controller: the run's objects ----
    GameObject* level = scene.CreateGameObject("levelController");
    gm->levelController = level;
    out.levelController = level;
    GameObject* camMonGo = scene.CreateGameObject("CameraMonitor", &level->transform());
    auto* cm = camMonGo->AddComponent<CameraMonitor>();
    cm->cameraControl = rig;
    cm->gameMonitor = gm;
    gm->cameraMonitor = cm;
    out.cameraMonitor = cm;
    // The ambience sits on the level controller itself: vehicles find it on their root object.
    GameObject* ambGo = level;
    auto* wm = level->AddComponent<WorldMonitor>();
    wm->cameraMonitor = cm;
    wm->worldLight = dayLight;
    wm->nightlights = nightLights;
    wm->menuLights = menuLights;
    wm->daySoil = daySoil;
    wm->nightSoil = nightSoil;
    GameObject* rain = scene.CreateGameObject("Rain", &ambGo->transform());
    {
        auto* ps = rain->AddComponent<ParticleSystem>();
        ps->settings.kind = ParticleSystem::Settings::Kind::Rain;
        ps->settings.emissionRate = 400;
        ps->settings.maxParticles = 1500;
        ps->settings.startSpeed = 18;
        ps->settings.startLifetime = 1.2f;
        ps->settings.startSize = 0.05f;
        ps->settings.startColor = Color(0.7f, 0.75f, 0.85f, 0.6f);
        ps->settings.gravity = 9.81f;
        ps->Play();
        auto* rs = rain->AddComponent<AudioSource>();
        rs->clip = synthClip("rain");
        rs->loop = true;
        rs->spatialBlend = 0;
        wm->rainSound = rs;
    }
    rain->SetActive(false);
    wm->rain = rain;
    GameObject* clouds = scene.CreateGameObject("Clouds", &ambGo->transform());
    for (int i = 0; i < 6; ++i) {
        GameObject* c = scene.CreateGameObject("Cloud " + std::to_string(i), &clouds->transform());
        c->transform().setPosition(kMenuPoints[static_cast<std::size_t>(i) * 2 % 11] +
                                   Vec3(0, 60, 0));
        c->transform().setLocalScale(Vec3(40, 4, 25));
        auto* r = c->AddComponent<Renderer>();
        r->mesh = primitives::sphere();
        r->castShadows = false;
        auto m = std::make_shared<Material>();
        m->name = "cloud";
        m->color = Color(0.55f, 0.58f, 0.65f, 0.85f);
        m->transparent = true;
        r->setSharedMaterial(m);
    }
    clouds->SetActive(false);
    wm->Clouds = clouds;
    out.worldMonitor = wm;
    level->SetActive(false);

    // ---- canvas and screens ----
    GameObject* canvas = scene.CreateGameObject("Canvas");
    out.canvas = canvas;
    Transform* root = &canvas->transform();
    auto screen = [&](const std::string& name) { return ui.node(root, name); };

    // Backdrop behind every secondary screen; first, so it draws below them.
    GameObject* second = screen("secondMenu");
    second->AddComponent<Image>()->color = kBackdrop;
    second->GetComponent<Image>()->size = Vec2(1280, 720);
    second->GetComponent<Image>()->raycastTarget = false;
    gm->secondMenu = second;

    GameObject* loading = screen("LoadingData");
    ui.panel(&loading->transform(), "loadingPanel", Vec2(0), Vec2(1280, 720), kPanel);
    ui.label(&loading->transform(), "loadingTitle", "TARVOCK", Vec2(0, 60), 72, kTitle);
    ui.label(&loading->transform(), "loadingText", "Loading...", Vec2(0, -40), 32);
    gm->LoadingData = loading;

    // Main menu with the spawn-count carousel.
    GameObject* mainMenu = screen("mainMenu");
    {
        Transform* m = &mainMenu->transform();
        ui.label(m, "title", "TARVOCK", Vec2(0, 280), 72, kTitle);
        ui.label(m, "spawnCaption", "VEHICLES", Vec2(0, 150), 30);
        GameObject* car =
            ui.panel(m, "spawnCarousel", Vec2(0, 70), Vec2(360, 110), Color(1, 1, 1, 0.15f), true);
        auto* snap = car->AddComponent<ScrollSnap>();
        snap->size = Vec2(360, 110);
        snap->pageCount = 12;
        for (int p = 0; p < 12; ++p) {
            GameObject* page = ui.node(&car->transform(), "page" + std::to_string(p));
            ui.label(&page->transform(), "spawnCount" + std::to_string(p),
                     std::to_string(25 * (p + 1)), Vec2(0, 12), 56, Color::white(), Vec2(340, 70));
            if (p == 0) continue;
            Text* locked = ui.label(&page->transform(), "locked" + std::to_string(p), "LOCKED",
                                    Vec2(0, -38), 22, Color(1, 0.3f, 0.3f, 1), Vec2(300, 30));
            Text* open = ui.label(&page->transform(), "unlocked" + std::to_string(p), "OPEN",
                                  Vec2(0, -38), 22, Color(0.3f, 1, 0.5f, 1), Vec2(300, 30));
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
        gm->hintText.push_back(
            ui.label(m, "hint", "", Vec2(430, 70), 24, Color(1, 1, 1, 0.8f), Vec2(220, 110)));
        ui.button(m, "startButton", "START", Vec2(0, -60), call(gm, &GameMonitor::startGame),
                  Vec2(320, 80));
        ui.button(m, "optionsButton", "OPTIONS", Vec2(-300, -190),
                  call(gm, &GameMonitor::displayOptions));
        ui.button(m, "galleryButton", "GALLERY", Vec2(0, -190),
                  call(gm, &GameMonitor::displayAchievements));
        ui.button(m, "creditsButton", "CREDITS", Vec2(300, -190),
                  call(gm, &GameMonitor::displayCredits));
        Ref<GameMonitor> gr(gm);
        ui.button(m, "achievementsButton", "ACHIEVEMENTS", Vec2(-160, -290), [gr] {
            if (GameMonitor* g = gr.get())
                if (auto* r = g->GPGANL.get()) r->openAchievmentsPanel();
        });
        ui.button(m, "leaderboardsButton", "LEADERBOARDS", Vec2(160, -290), [gr] {
            if (GameMonitor* g = gr.get())
                if (auto* r = g->GPGANL.get()) r->openLeaderBoards();
        });
        gm->mainMenuAnimation = mainMenu->AddComponent<Animation>();
        gm->mainMenuAnimation->clip = "mainMenuIn";
        gm->mainMenuAnimation->length = 0.5f;
    }
    mainMenu->SetActive(false);
    gm->mainMenu = mainMenu;

    // Options.
    GameObject* options = screen("optionsMenu");
    {
        Transform* o = &options->transform();
        ui.panel(o, "optionsPanel", Vec2(0), Vec2(900, 560), kPanel);
        ui.label(o, "optionsTitle", "OPTIONS", Vec2(0, 230), 48, kTitle);
        auto* quality = ui.dropdown(o, "qualityDropDown", "Graphics", Vec2(150, 130),
                                    scene.platform().quality.names());
        auto* autoQ = ui.toggle(o, "autoQualityToggle", "Automatic quality", Vec2(150, 50), true);
        auto* camera = ui.dropdown(o, "cameraDropDown", "Camera", Vec2(150, -30),
                                   {"Third person", "Top-down"});
        auto* volume = ui.toggle(o, "volumeToggle", "Sound", Vec2(150, -110), true);
        ui.button(o, "optionsBack", "BACK", Vec2(0, -220), call(gm, &GameMonitor::endOptions));
        Ref<GameMonitor> gr(gm);
        quality->onValueChanged = [gr](int v) {
            if (GameMonitor* g = gr.get()) g->changeQuality(v);
        };
        autoQ->onValueChanged = [gr](bool v) {
            if (GameMonitor* g = gr.get()) g->AutomatedQuality(v);
        };
        camera->onValueChanged = [gr](int v) {
            if (GameMonitor* g = gr.get()) g->updateCameraType(v);
        };
        volume->onValueChanged = [gr](bool v) {
            if (GameMonitor* g = gr.get()) g->muteGame(v);
        };
        gm->qualityDropDown = quality;
        gm->autoQualityToggle = autoQ;
        gm->cameraDropDown = camera;
        gm->volumeToggle = volume;
    }
    options->SetActive(false);
    gm->optionsMenu = options;

    // Pause.
    GameObject* pause = screen("pauseMenu");
    {
        Transform* p = &pause->transform();
        ui.label(p, "pauseTitle", "PAUSED", Vec2(0, 200), 56, kTitle);
        ui.button(p, "resumeButton", "RESUME", Vec2(0, 60), call(gm, &GameMonitor::endPause));
        ui.button(p, "pauseOptions", "OPTIONS", Vec2(0, -40),
                  call(gm, &GameMonitor::displayOptions));
        ui.button(p, "pauseMainMenu", "MAIN MENU", Vec2(0, -140), call(gm, &GameMonitor::endGame));
    }
    pause->SetActive(false);
    gm->pauseMenu = pause;

    // In-run display; the run controller's labels, the minimap and the pedals live here.
    GameObject* gameUI = screen("gameUI");
    {
        Transform* g = &gameUI->transform();
        ui.button(g, "pauseButton", "II", Vec2(590, 310), call(gm, &GameMonitor::displayPause),
                  Vec2(80, 80));
        out.timerText = ui.label(g, "timerText", "00 : 00 : 000", Vec2(0, 320), 44);
        out.scoreText =
            ui.label(g, "scoreText", "0", Vec2(-520, 320), 40, Color::white(), Vec2(220, 50));
        out.vehsText =
            ui.label(g, "vehsText", "0 / 25", Vec2(-520, 270), 30, Color::white(), Vec2(220, 40));
        out.encouragement = ui.label(g, "encouragement", "", Vec2(100, -209), 40, kTitle);
        out.encouragement->gameObject().SetActive(false);
        GameObject* mm = ui.panel(g, "minimap", Vec2(520, 170), Vec2(200, 200), Color::white());
        mm->GetComponent<Image>()->sprite = "minimap";
    }
    gameUI->SetActive(false);
    gm->gameUI = gameUI;
    out.gameUI = gameUI;

    // Lose screen.
    GameObject* lose = screen("loseMenu");
    {
        Transform* l = &lose->transform();
        ui.label(l, "loseTitle", "GAME OVER", Vec2(0, 270), 60, kTitle);
        gm->loseScore = ui.label(l, "loseScore", "Score : 0", Vec2(0, 170), 40);
        gm->loseHighScore = ui.label(l, "loseHighScore", "BEST : 0", Vec2(0, 115), 34);
        gm->loseCars = ui.label(l, "loseCars", "Vehicles : 0 / 25", Vec2(0, 60), 34);
        gm->loseAchievements = ui.label(l, "loseAchievements", " ", Vec2(0, -10), 28,
                                        Color(0.5f, 1, 0.6f, 1), Vec2(700, 80));
        ui.button(l, "restartButton", "RESTART", Vec2(-300, -200),
                  call(gm, &GameMonitor::restartGame));
        ui.button(l, "loseMainMenu", "MAIN MENU", Vec2(300, -200), call(gm, &GameMonitor::endGame));
        out.replayButton =
            ui.button(l, "replayButton", "REPLAY", Vec2(0, -200), nullptr, Vec2(260, 90));
        out.repeatImage = out.replayButton->GetComponent<Image>();
        out.replayCaption = ui.label(l, "replayCaption", "from last spawn\nlimit : 0/30",
                                     Vec2(0, -285), 22, Color::white(), Vec2(300, 60));
    }
    lose->SetActive(false);
    gm->loseMenu = lose;

    // Credits.
    GameObject* credits = screen("creditsMenu");
    {
        Transform* c = &credits->transform();
        ui.panel(c, "creditsPanel", Vec2(0), Vec2(1000, 660), kPanel);
        const auto& lines = creditLines();
        float y = 290;
        for (std::size_t i = 0; i < lines.size(); ++i, y -= 34) {
            if (lines[i].empty()) continue;
            ui.label(c, "credit" + std::to_string(i), lines[i], Vec2(0, y), i == 0 ? 44 : 24,
                     i == 0 ? kTitle : Color::white(), Vec2(940, 34));
        }
        ui.button(c, "creditsBack", "BACK", Vec2(0, -285), call(gm, &GameMonitor::endCredits));
    }
    credits->SetActive(false);
    gm->creditsMenu = credits;

    // Rating request.
    GameObject* rate = screen("rateMenu");
    {
        Transform* r = &rate->transform();
        ui.panel(r, "ratePanel", Vec2(0), Vec2(760, 420), kPanel);
        ui.label(r, "rateTitle", "Enjoying Tarvock?", Vec2(0, 140), 44, kTitle);
        ui.label(r, "rateText", "Tell others on the store page.", Vec2(0, 70), 28);
        ui.button(r, "rateButton", "RATE", Vec2(-150, -30), call(gm, &GameMonitor::GoRateUs));
        ui.button(r, "rateLater", "LATER", Vec2(150, -30), call(gm, &GameMonitor::endRateUs));
        gm->RateUsToggle = ui.toggle(r, "RateUsToggle", "Don't ask again", Vec2(150, -130), false);
    }
    rate->SetActive(false);
    gm->rateMenu = rate;

    // Achievement gallery: 16 display vehicles with captions.
    GameObject* gallery = screen("achievementsCanvas");
    {
        Transform* g = &gallery->transform();
        ui.label(g, "galleryTitle", "GALLERY", Vec2(0, 310), 48, kTitle);
        GameObject* stands = scene.CreateGameObject("Display Vehicles", g);
        auto open = std::make_shared<Material>();
        open->name = "open";
        open->color = Color(0.95f, 0.62f, 0.12f);
        auto closed = std::make_shared<Material>();
        closed->name = "closed";
        closed->color = Color(0.15f, 0.15f, 0.17f);
        for (int i = 0; i < 16; ++i) {
            Vec2 at(-480.0f + 320.0f * static_cast<float>(i % 4),
                    200.0f - 140.0f * static_cast<float>(i / 4));
            Text* cap = ui.label(g, "vehicleCaption" + std::to_string(i), "LOCKED",
                                 at + Vec2(0, -50), 22, Color(0.7f, 0.7f, 0.7f, 1), Vec2(300, 30));
            gm->achivementsVehiclesText.push_back(cap);
            GameObject* v = scene.CreateGameObject("Display Vehicle " + std::to_string(i),
                                                   &stands->transform());
            v->transform().setLocalPosition(Vec3(at, 0));
            auto* body = v->AddComponent<Renderer>();
            body->mesh = primitives::cube();
            body->setSharedMaterial(closed);
            auto* u = v->AddComponent<unlocked>();
            u->objectsChangeColor.push_back(body);
            u->openMaterial = open;
            gm->achievmentVehicles.push_back(u);
        }
        gm->Special = std::make_shared<Material>();
        gm->Special->name = "Special";
        gm->Special->color = kTitle;
        ui.button(g, "galleryBack", "BACK", Vec2(0, -320), call(gm, &GameMonitor::endAchievments));
    }
    gallery->SetActive(false);
    gm->achievementsCanvas = gallery;

    // Achievement notification (its own sound plays whenever it shows).
    GameObject* notif = ui.panel(root, "achievementNotif", Vec2(0, 250), Vec2(520, 90), kPanel);
    {
        ui.label(&notif->transform(), "notifText", "New vehicle unlocked!", Vec2(0), 32, kTitle,
                 Vec2(500, 80));
        auto* src = notif->AddComponent<AudioSource>();
        src->clip = synthClip("notification");
        src->spatialBlend = 0;
        auto* ns = notif->AddComponent<notifSound>();
        ns->sound = src;
        gm->notifAnimation = notif->AddComponent<Animation>();
        gm->notifAnimation->clip = "notification";
        gm->notifAnimation->length = 2.5f;
    }
    notif->SetActive(false);
    gm->achievementNotif = notif;

    out.screens = {{"LoadingData", loading}, {"mainMenu", mainMenu},
                   {"secondMenu", second},   {"optionsMenu", options},
                   {"pauseMenu", pause},     {"gameUI", gameUI},
                   {"loseMenu", lose},       {"creditsMenu", credits},
                   {"rateMenu", rate},       {"achievementsCanvas", gallery}};
    return out;
}

}  // namespace tv
