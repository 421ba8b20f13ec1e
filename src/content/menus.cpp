#include "content/menus.h"

#include <array>

#include "content/screens/screens.h"
#include "platform/audio.h"
#include "platform/camera_rig.h"
#include "platform/environment.h"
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

namespace tv {

const std::vector<std::string>& screenNames() {
    static const std::vector<std::string> names{
        "LoadingData", "mainMenu",    "secondMenu",  "optionsMenu", "pauseMenu",
        "gameUI",      "loseMenu",    "creditsMenu", "rateMenu",    "achievementsCanvas",
        "quitMenu",    "controlsMenu"};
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

// The menu points and the camera rig, before the shell: the rig reads the stored mode at its
// own creation.
CameraRig* buildCameraRig(Scene& scene, std::vector<GameObject*>& menuPoints) {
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
    if (auto* audio = scene.system<AudioSystem>()) audio->listener = camGo;
    return rig;
}

// Lights and grounds the ambience switches.
struct World {
    GameObject* dayLight = nullptr;
    GameObject* nightLights = nullptr;
    GameObject* menuLights = nullptr;
    GameObject* daySoil = nullptr;
    GameObject* nightSoil = nullptr;
};

World buildWorld(Scene& scene) {
    GameObject* world = scene.CreateGameObject("World");
    World w;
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

    w.dayLight = dayLight;
    w.nightLights = nightLights;
    w.menuLights = menuLights;
    w.daySoil = daySoil;
    w.nightSoil = nightSoil;
    return w;
}

minimapCamera* buildMinimapCamera(Scene& scene, GameObject* camGo) {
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
    auto* minimap = miniGo->AddComponent<minimapCamera>();
    minimap->turnWith = camGo;
    return minimap;
}

// The run's objects go below the level controller; the camera integration and the ambience sit
// on it.
void buildLevelController(Scene& scene, GameMonitor* gm, CameraRig* rig, const World& w,
                          ShellScene& out) {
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
    wm->worldLight = w.dayLight;
    wm->nightlights = w.nightLights;
    wm->menuLights = w.menuLights;
    wm->daySoil = w.daySoil;
    wm->nightSoil = w.nightSoil;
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
}

}  // namespace

ShellScene buildShell(Scene& scene) {
    Scene::BuildScope scope(scene);
    ShellScene out;

    // Game-service side first: the sign-in starts at its own creation, before the shell's.
    GameObject* services = scene.CreateGameObject("Services");
    auto* toaster = services->AddComponent<androidToast>();
    auto* reporter = services->AddComponent<GPGAchievmentsAndLeaderBoards>();
    GameObject* signInGo = scene.CreateGameObject("Sign-in");
    auto* signIn = signInGo->AddComponent<GPGAuthentificationAndCloudSaving>();
    signIn->cloudSaveName = "Tarvock";

    std::vector<GameObject*> menuPoints;
    CameraRig* rig = buildCameraRig(scene, menuPoints);
    out.cameraRig = rig;

    // The shell object with its click sound and the quality adapter.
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

    const World world = buildWorld(scene);
    out.minimap = buildMinimapCamera(scene, &rig->gameObject());
    buildLevelController(scene, gm, rig, world, out);

    // The canvas: the screens in the order they draw.
    GameObject* canvas = scene.CreateGameObject("Canvas");
    out.canvas = canvas;
    UiBuilder ui(scene, screens::shellStyle());
    screens::ScreenContext c{ui, gm, &canvas->transform(), out};
    GameObject* second = screens::buildBackdrop(c);
    GameObject* loading = screens::buildLoading(c);
    GameObject* mainMenu = screens::buildMainMenu(c);
    GameObject* options = screens::buildOptions(c);
    GameObject* controls = screens::buildControls(c);
    GameObject* pause = screens::buildPause(c);
    GameObject* gameUI = screens::buildGameUI(c);
    GameObject* lose = screens::buildLose(c);
    GameObject* credits = screens::buildCredits(c);
    GameObject* rate = screens::buildRate(c);
    GameObject* quit = screens::buildQuit(c);
    GameObject* gallery = screens::buildGallery(c);
    screens::buildAchievementNotice(c);

    out.screens = {{"LoadingData", loading}, {"mainMenu", mainMenu},
                   {"secondMenu", second},   {"optionsMenu", options},
                   {"pauseMenu", pause},     {"gameUI", gameUI},
                   {"loseMenu", lose},       {"creditsMenu", credits},
                   {"rateMenu", rate},       {"achievementsCanvas", gallery},
                   {"quitMenu", quit},       {"controlsMenu", controls}};
    return out;
}

}  // namespace tv
