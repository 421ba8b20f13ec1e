#include "content/menus.h"

#include <algorithm>
#include <array>
#include <functional>

#include "content/meshes.h"
#include "content/vehicle_templates.h"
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
#include "shell/BestScoreLabel.h"
#include "shell/CameraMonitor.h"
#include "shell/GalleryLens.h"
#include "shell/GameMonitor.h"
#include "shell/QualityAdaption.h"
#include "shell/StartButtonLook.h"
#include "shell/WorldMonitor.h"
#include "shell/minimapCamera.h"
#include "shell/notifSound.h"
#include "shell/unlocked.h"

namespace tv {

const std::vector<std::string>& screenNames() {
    static const std::vector<std::string> names{
        "LoadingData", "mainMenu",    "secondMenu", "optionsMenu",        "pauseMenu", "gameUI",
        "loseMenu",    "creditsMenu", "rateMenu",   "achievementsCanvas", "quitMenu"};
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
        "Fontconfig - MIT-style licence",
        "DejaVu fonts - DejaVu fonts licence",
        "GoogleTest - BSD-3-Clause, Google Benchmark - Apache-2.0",
        "nlohmann/json - MIT licence",
        "CLI11 - BSD-3-Clause",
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
// Behind labels that sit straight on the 3D view.
constexpr Color kPlate{0.05f, 0.06f, 0.08f, 0.5f};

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
        captionFor(go, name, caption, 48);
        return t;
    }
    Dropdown* dropdown(Transform* parent, const std::string& name, const std::string& caption,
                       Vec2 pos, std::vector<std::string> options) {
        GameObject* go = panel(parent, name, pos, Vec2(300, 52), Color::white(), true);
        auto* d = go->AddComponent<Dropdown>();
        d->size = Vec2(300, 52);
        d->options = std::move(options);
        d->SetValueWithoutNotify(0);
        captionFor(go, name, caption, 52);
        return d;
    }

  private:
    // Toggles and drop-downs stand in one column at x 150; their captions start together on
    // the left, as a form's do.
    void captionFor(GameObject* control, const std::string& name, const std::string& caption,
                    float height) {
        Text* t = label(&control->transform(), name + "Label", caption, Vec2(-330, 0), 28,
                        Color::white(), Vec2(360, height));
        t->alignment = Text::Align::Left;
    }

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

// The gallery's showroom: far below and beside the city, where no other camera looks.
const Vec3 kShowroom{2000, -500, 0};
constexpr float kShowroomDepth = 40;  // camera to the display vehicles, m
constexpr float kGalleryScale = 30;   // canvas units per metre
// Nose towards the viewer and to its left, the roof tipped into view.
const Quat kDisplayTurn = glm::angleAxis(glm::radians(-18.0f), Vec3(1, 0, 0)) *
                          glm::angleAxis(glm::radians(125.0f), Vec3(0, 1, 0));

// A display vehicle: one mesh in the vehicle's proportions, white where its paint is (the
// material colours it), dark glass and tyres; scaled to fit a gallery place.
struct DisplayModel {
    MeshPtr mesh;
    Vec3 centre{0};  // of the turned model's extent, before scaling
    float scale = 1;
};

DisplayModel displayModel(const VehicleDescription& d, bool boxy, const std::string& name) {
    const Color paint = Color::white(), glass{0.12f, 0.16f, 0.2f}, tyre{0.08f, 0.08f, 0.09f};
    const Vec3 s = d.bodySize;
    MeshBuilder mb;
    const float lowerH = boxy ? s.y * 0.85f : s.y * 0.55f;
    mb.box(Vec3(0, d.bodyLift + lowerH * 0.5f, 0), Vec3(s.x, lowerH, s.z), paint);
    if (boxy) {
        mb.box(Vec3(0, d.bodyLift + s.y * 0.7f, s.z * 0.5f - 0.05f),
               Vec3(s.x * 0.9f, s.y * 0.3f, 0.12f), glass);
    } else {
        const float cabinH = s.y - lowerH, cabinLen = s.z * 0.5f;
        mb.box(Vec3(0, d.bodyLift + lowerH + cabinH * 0.5f, -s.z * 0.05f),
               Vec3(s.x * 0.88f, cabinH, cabinLen), paint);
        mb.box(Vec3(0, d.bodyLift + lowerH + cabinH * 0.45f, -s.z * 0.05f),
               Vec3(s.x * 0.9f, cabinH * 0.6f, cabinLen * 1.02f), glass);
    }
    const float r = d.wheelRadius, width = r * 0.7f;
    for (float z : d.axleZ)
        for (float side : {-1.0f, 1.0f}) {
            // The cylinder grows along y from its base: lay it along x, centred on the wheel.
            const Mat4 m = glm::translate(Mat4(1), Vec3(side * d.track * 0.5f, 0, z)) *
                           glm::rotate(Mat4(1), glm::radians(90.0f), Vec3(0, 0, 1)) *
                           glm::translate(Mat4(1), Vec3(0, -width * 0.5f, 0));
            mb.cylinder(m, r, r, width, 10, tyre);
        }
    DisplayModel out;
    // The extent as the gallery camera sees it (along x and y once turned).
    Vec3 lo(1e9f), hi(-1e9f);
    for (const Vec3& p : mb.mesh().positions) {
        const Vec3 q = kDisplayTurn * p;
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    const Vec3 ext = hi - lo;
    // A place is 320 x 140 canvas units, its caption below: about 8 by 3 m of the showroom.
    out.scale = std::min({1.0f, 8.0f / std::max(ext.x, 0.01f), 3.0f / std::max(ext.y, 0.01f)});
    out.centre = (lo + hi) * 0.5f;
    out.mesh = mb.build(name);
    return out;
}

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
        // By night the map keeps about a day's ambient light, without the sun: darker and
        // bluer than by day, but every street still shows.
        cam->ambientFloor = Color(0.4f, 0.43f, 0.52f);
        cam->targetTexture = std::make_shared<RenderTexture>();
        cam->targetTexture->name = "minimap";
    }
    out.minimap = miniGo->AddComponent<minimapCamera>();
    out.minimap->turnWith = camGo;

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
        // Drops start up to 14 m above the street, in a 50 m box round the camera, and fall
        // at about 14 m/s, so they reach it within a second. The gravity setting scales the
        // earth's: 1 is real rain (9.81 pulled every drop under the road within a third of a
        // second). Enough of them that the street in front of the camera shows rain.
        ps->settings.emissionRate = 3600;
        ps->settings.maxParticles = 3600;
        ps->settings.startSpeed = 14;
        ps->settings.startLifetime = 0.9f;
        ps->settings.startSize = 0.06f;
        ps->settings.startColor = Color(0.8f, 0.85f, 1.0f, 0.8f);
        ps->settings.gravity = 1;
        ps->playOnEnable = true;  // the ambience only shows and hides it
        auto* rs = rain->AddComponent<AudioSource>();
        rs->clip = synthClip("rain");
        rs->loop = true;
        rs->spatialBlend = 0;
        wm->rainSound = rs;
    }
    rain->SetActive(false);
    wm->rain = rain;
    // Clouds drifting under the top-down camera, above the rooftops.
    GameObject* clouds = scene.CreateGameObject("Clouds", &ambGo->transform());
    clouds->AddComponent<CloudLayer>();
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
        GameObject* car = ui.panel(m, "spawnCarousel", Vec2(0, 70), Vec2(360, 110), kPlate, true);
        auto* snap = car->AddComponent<ScrollSnap>();
        snap->size = Vec2(360, 110);
        snap->pageCount = 12;
        // The orange buttons beside it page it (and take the keyboard's focus); drawn arrows
        // inside it as well would show every arrow twice.
        snap->showArrows = false;
        for (int p = 0; p < 12; ++p) {
            GameObject* page = ui.node(&car->transform(), "page" + std::to_string(p));
            ui.label(&page->transform(), "spawnCount" + std::to_string(p),
                     std::to_string(25 * (p + 1)), Vec2(0, 18), 52, Color::white(), Vec2(340, 64));
            if (p == 0) continue;
            // Above the page dots along the carousel's bottom edge; the locked marker says
            // what opens the page.
            Text* locked = ui.label(&page->transform(), "locked" + std::to_string(p),
                                    "LOCKED - reach " + std::to_string(25 * p), Vec2(0, -22), 20,
                                    Color(1, 0.35f, 0.35f, 1), Vec2(340, 26));
            Text* open = ui.label(&page->transform(), "unlocked" + std::to_string(p), "OPEN",
                                  Vec2(0, -22), 20, Color(0.3f, 1, 0.5f, 1), Vec2(340, 26));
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
        GameObject* hintPlate = ui.panel(m, "hintPlate", Vec2(430, 70), Vec2(200, 100), kPlate);
        hintPlate->GetComponent<Image>()->sprite = "rounded";
        gm->hintText.push_back(
            ui.label(m, "hint", "", Vec2(430, 70), 24, Color::white(), Vec2(200, 100)));
        // The score to beat, under the hint once there is one.
        auto* best = mainMenu->AddComponent<BestScoreLabel>();
        best->gameMonitor = gm;
        best->plate = hintPlate->GetComponent<Image>();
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
        // Plates under the timer and the counters: white text alone vanishes over road marks,
        // lit windows and the sky.
        ui.panel(g, "timerPlate", Vec2(0, 320), Vec2(340, 60), kPlate)
            ->GetComponent<Image>()
            ->sprite = "rounded";
        ui.panel(g, "scorePlate", Vec2(-520, 297), Vec2(200, 104), kPlate)
            ->GetComponent<Image>()
            ->sprite = "rounded";
        out.timerText = ui.label(g, "timerText", "00 : 00 : 000", Vec2(0, 320), 44);
        out.scoreText =
            ui.label(g, "scoreText", "0", Vec2(-520, 320), 40, Color::white(), Vec2(220, 50));
        out.vehsText =
            ui.label(g, "vehsText", "0 / 25", Vec2(-520, 270), 30, Color::white(), Vec2(220, 40));
        // The run controller places the encouragement at x 100, 550 and 1050 from the
        // display's left edge; this holder turns those into three places across the view,
        // clear of the counters, the minimap and the pedals.
        GameObject* cheers = ui.node(g, "encouragementArea", Vec2(-575, 230));
        out.encouragement =
            ui.label(&cheers->transform(), "encouragement", "", Vec2(100, -209), 36, kTitle);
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
        gm->loseReason = ui.label(l, "loseReason", " ", Vec2(0, 218), 30,
                                  Color(1.0f, 0.55f, 0.45f, 1), Vec2(900, 44));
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

    // Asked by Escape on the main menu.
    GameObject* quit = screen("quitMenu");
    {
        Transform* q = &quit->transform();
        ui.panel(q, "quitPanel", Vec2(0), Vec2(700, 300), kPanel);
        ui.label(q, "quitTitle", "Quit Tarvock?", Vec2(0, 70), 44, kTitle);
        ui.button(q, "quitConfirm", "QUIT", Vec2(-150, -50), call(gm, &GameMonitor::quitGame));
        ui.button(q, "quitCancel", "CANCEL", Vec2(150, -50), call(gm, &GameMonitor::endQuit));
    }
    quit->SetActive(false);
    gm->quitMenu = quit;

    // Achievement gallery: 16 display vehicles with captions. The camera rig is off while it
    // shows, so the gallery brings its own camera, onto a showroom far outside the city where
    // each display vehicle stands in the place of its caption.
    GameObject* gallery = screen("achievementsCanvas");
    {
        Transform* g = &gallery->transform();
        ui.label(g, "galleryTitle", "GALLERY", Vec2(0, 310), 48, kTitle);
        GameObject* room = scene.CreateGameObject("Showroom", g);
        room->transform().setPosition(kShowroom);
        GameObject* lens = scene.CreateGameObject("Gallery Camera", &room->transform());
        lens->setTag("MainCamera");
        lens->transform().setLocalPosition(Vec3(0, 0, -kShowroomDepth));
        {
            auto* cam = lens->AddComponent<Camera>();
            // One metre of the showroom is kGalleryScale units of the 1280 x 720 canvas.
            cam->orthographic = true;
            cam->orthographicSize = 360.0f / kGalleryScale;
            cam->nearClipPlane = 1;
            cam->farClipPlane = 2 * kShowroomDepth;
            cam->backgroundColor = Color(0.08f, 0.09f, 0.12f, 1);
            cam->cullingMask = ~(1u << Camera::kMinimapLayer);
            auto* fit = lens->AddComponent<GalleryLens>();
            fit->lens = cam;
            fit->canvasHalfHeight = cam->orthographicSize;
        }
        GameObject* stands = scene.CreateGameObject("Display Vehicles", &room->transform());
        auto open = std::make_shared<Material>();
        open->name = "open";
        open->color = Color(0.95f, 0.62f, 0.12f);
        auto closed = std::make_shared<Material>();
        closed->name = "closed";
        closed->color = Color(0.3f, 0.31f, 0.34f);
        const auto& table = vehicleDescriptions();
        for (int i = 0; i < 16; ++i) {
            Vec2 at(-480.0f + 320.0f * static_cast<float>(i % 4),
                    200.0f - 140.0f * static_cast<float>(i / 4));
            // Until it opens, a caption says what opens it.
            const GameMonitor::GalleryGoal goal = GameMonitor::galleryGoal(i);
            const std::string needs = goal.byScore
                                          ? "score over " + std::to_string(goal.threshold)
                                          : std::to_string(goal.threshold) + " vehicles in a run";
            Text* cap = ui.label(g, "vehicleCaption" + std::to_string(i), needs, at + Vec2(0, -50),
                                 22, Color(0.7f, 0.7f, 0.7f, 1), Vec2(300, 30));
            gm->achivementsVehiclesText.push_back(cap);
            GameObject* v = scene.CreateGameObject("Display Vehicle " + std::to_string(i),
                                                   &stands->transform());
            auto* body = v->AddComponent<Renderer>();
            body->castShadows = false;
            body->setSharedMaterial(closed);
            const bool known = goal.vehicle >= 0 && goal.vehicle < static_cast<int>(table.size());
            const DisplayModel model =
                known ? displayModel(table[static_cast<std::size_t>(goal.vehicle)],
                                     isHeavyVehicle(goal.vehicle), "display " + std::to_string(i))
                      : DisplayModel{primitives::cube(), Vec3(0), 1};
            body->mesh = model.mesh;
            v->transform().setLocalRotation(kDisplayTurn);
            v->transform().setLocalScale(Vec3(model.scale));
            v->transform().setLocalPosition(Vec3((at + Vec2(0, 15)) / kGalleryScale, 0) -
                                            model.centre * model.scale);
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
                   {"rateMenu", rate},       {"achievementsCanvas", gallery},
                   {"quitMenu", quit}};
    return out;
}

}  // namespace tv
