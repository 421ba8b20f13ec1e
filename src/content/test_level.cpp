/*
 * Assembles a level in code from boxes, labels and silent clips, and wires the shell, the run and
 * the spawner into it. buildTestLevel makes the scenery first, then the shell, the vehicle
 * templates, the display and at last the run's objects under levelController, because later parts
 * are linked to earlier ones. That object stays inactive through the build; startRun wakes it with
 * what hangs below it and endRun switches it off again. The returned TestLevel refers to the
 * parts, for callers to inspect or drive. Child order under the vehicles and the spawner carries
 * meaning.
 */
#include "content/test_level.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/audio.h"
#include "platform/camera_rig.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/GPGAchievmentsAndLeaderBoards.h"
#include "services/androidToast.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "shell/minimapCamera.h"
#include "vehicles/CarEvents.h"
#include "vehicles/ColorChanger.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/arrowIndicator.h"
#include "vehicles/finishIndicator.h"
#include "vehicles/trailerEvent.h"

namespace tv {

namespace {

constexpr int kSpawnColumns = 15;
constexpr float kSpawnSpacingX = 20, kSpawnSpacingZ = 14;
constexpr int kFinishColumns = 12;

// Returns one shared cube of edge 1 around the origin, made on the first call; a change to it
// would show in each box that uses it. The bits of i pick a corner's signs for x, y and z: i = 5
// is binary 101, giving (0.5, -0.5, 0.5). Twelve triangles index the eight corners.
MeshPtr boxMesh() {
    static MeshPtr mesh = [] {
        Mesh m;
        m.name = "test box";
        for (int i = 0; i < 8; ++i)
            m.positions.emplace_back((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f,
                                     (i & 4) ? 0.5f : -0.5f);
        m.indices = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                     2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
        return makeMesh(std::move(m));
    }();
    return mesh;
}

// Silent clips of a fixed length: headless runs keep the timing of playing sources.
ClipPtr silentClip(const char* name, float seconds) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->lengthOverride = seconds;
    return c;
}

AudioSource* addSound(Scene& scene, Transform* parent, const char* name, float seconds, bool loop) {
    GameObject* go = scene.CreateGameObject(name, parent);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = silentClip(name, seconds);
    s->loop = loop;
    s->spatialBlend = 0;
    return s;
}

Text* addText(Scene& scene, Transform* parent, const char* name, Vec3 pos, Color color) {
    GameObject* go = scene.CreateGameObject(name, parent);
    go->transform().setLocalPosition(pos);
    auto* t = go->AddComponent<Text>();
    t->color = color;
    return t;
}

// size goes to the collider and not to the transform's scale, so a mesh added later, as on the
// finish marker, keeps its own size. pos is in world space, unlike in addText, where it is local
// to the parent.
GameObject* addBox(Scene& scene, const char* name, Transform* parent, Vec3 pos, Vec3 size,
                   const char* tag, bool trigger) {
    GameObject* go = scene.CreateGameObject(name, parent);
    go->setTag(tag);
    go->transform().setPosition(pos);
    auto* col = go->AddComponent<BoxCollider>();
    col->setSize(size);
    col->setIsTrigger(trigger);
    return go;
}

}  // namespace

// Makes one vehicle template whose child order is part of the contract: 0 body, 1 lights, 2
// locators, 3 close-call zone. A trailer, if there is one, comes next and the extras follow it, so
// the extras are at index 4 or 5 and are to be found as the last child. A new part has to go in
// between the zone and the extras.
GameObject* buildBoxVehicleTemplate(Scene& scene, int index, Transform* parent, float maxTorque,
                                    bool trailer) {
    Scene::BuildScope scope(scene);
    // Heavy where the game's vehicle of the same index is.
    const bool heavy = index >= 0 && index < vehicleTemplateCount() &&
                       vehicleDescriptions()[static_cast<std::size_t>(index)].heavy;
    // An index outside the game's table counts as light, so more templates can be asked for than
    // the game has vehicles.
    const Vec3 size = heavy ? Vec3(2.6f, 3.0f, 9.0f) : Vec3(1.8f, 1.4f, 4.2f);

    GameObject* root = scene.CreateGameObject("Vehicle " + std::to_string(index), parent);
    root->setTag("vehicle");
    auto* rb = root->AddComponent<Rigidbody>();
    rb->setMass(heavy ? 6000.0f : 1200.0f);
    auto* col = root->AddComponent<BoxCollider>();
    col->setSize(size);
    // Raised by half its height, the collider stands on the root's origin: a heavy vehicle spans y
    // 0 to 3.
    col->setCenter(Vec3(0, size.y / 2, 0));

    // child 0: the visible body, recoloured at spawn, with the explosion effect.
    GameObject* body = scene.CreateGameObject("Body", &root->transform());
    body->transform().setLocalPosition(Vec3(0, size.y / 2, 0));
    // The unit box takes the vehicle's size from this scale, which its child, the explosion,
    // inherits. The other parts hang on the unscaled root, so their offsets stay in metres.
    body->transform().setLocalScale(size);
    auto* bodyR = body->AddComponent<Renderer>();
    bodyR->mesh = boxMesh();
    GameObject* boom = scene.CreateGameObject("Explosion", &body->transform());
    auto* explosion = boom->AddComponent<ParticleSystem>();
    explosion->settings.loop = false;
    explosion->settings.kind = ParticleSystem::Settings::Kind::Fire;

    // child 1: the night lights.
    GameObject* lights = scene.CreateGameObject("Lights", &root->transform());
    GameObject* head = scene.CreateGameObject("Headlights", &lights->transform());
    head->transform().setLocalPosition(Vec3(0, size.y * 0.5f, size.z * 0.5f));
    head->AddComponent<Light>()->type = Light::Type::Spot;

    // child 2: the active and passive locators.
    GameObject* locators = scene.CreateGameObject("Locators", &root->transform());
    for (const char* n : {"Active Locator", "Passive Locator"}) {
        GameObject* loc = scene.CreateGameObject(n, &locators->transform());
        loc->transform().setLocalPosition(Vec3(0, size.y + 1.5f, 0));
        loc->SetActive(false);
    }

    // child 3: the close-call zone other drivers must not leave too fast.
    GameObject* zone = scene.CreateGameObject("Close Event", &root->transform());
    zone->setTag("close event");
    zone->transform().setLocalPosition(Vec3(0, size.y / 2, 0));
    auto* zoneCol = zone->AddComponent<BoxCollider>();
    // Reaches 2 m further on each side and half a metre further up and down: 5.8 x 2.4 x 8.2 m
    // around a light vehicle. As a trigger it reports overlaps without blocking.
    zoneCol->setSize(size + Vec3(4, 1, 4));
    zoneCol->setIsTrigger(true);

    // A towed trailer with its own body, forwarding its contacts to the vehicle.
    Rigidbody* trailerBody = nullptr;
    if (trailer) {
        GameObject* tr = scene.CreateGameObject("Trailer", &root->transform());
        tr->setTag("vehicle");
        // Clear of the vehicle's rear: behind a light one the trailer's centre is at z -5.2 and
        // its front at -3.45, while the body ends at -2.1.
        tr->transform().setLocalPosition(Vec3(0, 0, -size.z - 1.0f));
        trailerBody = tr->AddComponent<Rigidbody>();
        trailerBody->setMass(800);
        auto* tc = tr->AddComponent<BoxCollider>();
        tc->setSize(Vec3(size.x, 1.2f, 3.5f));
        tc->setCenter(Vec3(0, 0.6f, 0));
        tr->AddComponent<trailerEvent>();
    }

    // last child: a part the spawner removes when the trip ends.
    GameObject* extras = scene.CreateGameObject("Extras", &root->transform());
    extras->transform().setLocalPosition(Vec3(0, size.y + 0.2f, -size.z * 0.3f));

    auto* tracker = root->AddComponent<TrackerShadow>();
    tracker->trailer = trailer;
    tracker->trailerBody = trailerBody;
    auto* events = root->AddComponent<CarEvents>();
    events->maxtorque = maxTorque;
    events->explosion = explosion;
    events->loud = heavy;
    events->heavy = heavy;

    auto* paint = root->AddComponent<ColorChanger>();
    paint->ObjToRecolor = {body};
    for (Color c : {Color(0.8f, 0.1f, 0.1f), Color(0.1f, 0.3f, 0.8f), Color(0.9f, 0.9f, 0.9f)}) {
        auto m = std::make_shared<Material>();
        m->name = "paint";
        m->color = c;
        paint->ObjMaterials.push_back(m);
    }
    return root;
}

// Gives the first hazard with the tag, or null if none has it; buildTestLevel uses each tag once.
GameObject* TestLevel::hazard(const std::string& tag) const {
    for (auto* h : hazards)
        if (h->CompareTag(tag)) return h;
    return nullptr;
}

// The display is switched on first, so it is already active when the run's components wake. A
// level without a display can still start, but levelController must be set.
void TestLevel::startRun() const {
    if (gameUI) gameUI->SetActive(true);
    levelController->SetActive(true);
}

// Switches off the run's objects alone; gameUI is not touched here.
void TestLevel::endRun() const {
    levelController->SetActive(false);
}

TestLevel buildTestLevel(Scene& scene, const TestLevelOptions& opt) {
    Scene::BuildScope scope(scene);
    installPhysics(scene);
    TestLevel L;

    // Centred half a metre down and 1 m thick, so its top face is at y 0, the level the wall
    // stands on.
    L.ground = addBox(scene, "Ground", nullptr, Vec3(-150, -0.5f, 0), Vec3(2000, 1, 2000),
                      "Untagged", false);
    L.wall = addBox(scene, "Wall", nullptr, Vec3(600, 2, 600), Vec3(20, 4, 1), "Untagged", false);

    // Hazards, in a row well away from every spawn and finish point.
    struct HazardDef {
        const char* tag;
        bool trigger;
    };
    // The gas and fuel traps are solid, so a vehicle collides with them; the other three are
    // triggers it passes into. The tag also names the object and is what hazard() searches for.
    const HazardDef defs[] = {{"gas trap", false},
                              {"fuel trap", false},
                              {"death trap", true},
                              {"pool trap", true},
                              {"slow trap", true}};
    float hx = 800;
    for (const auto& d : defs) {
        L.hazards.push_back(
            addBox(scene, d.tag, nullptr, Vec3(hx, 1, 800), Vec3(6, 2, 6), d.tag, d.trigger));
        hx += 60;
    }

    GameObject* camGo = scene.CreateGameObject("Main Camera");
    camGo->setTag("MainCamera");
    camGo->transform().setPosition(Vec3(0, 400, 0));
    camGo->transform().setRotation(quatFromEuler(Vec3(90, 0, 0)));
    // From y 400 a far plane of 100 m ends well above the ground, so nothing down there is in view
    // until the camera is moved.
    camGo->AddComponent<Camera>()->farClipPlane = 100;
    L.mainCamera = camGo;
    L.rig = camGo->AddComponent<CameraRig>();

    // Shell and services.
    GameObject* shellGo = scene.CreateGameObject("GameMonitor");
    L.toaster = shellGo->AddComponent<androidToast>();
    L.reporter = shellGo->AddComponent<GPGAchievmentsAndLeaderBoards>();
    L.shell = shellGo->AddComponent<GameMonitor>();
    L.reporter->gameMonitor = L.shell;
    L.shell->androidToaster = L.toaster;
    L.shell->GPGANL = L.reporter;
    L.shell->spawnum = opt.spawnum;
    L.shell->theDevider = opt.devider;
    L.shell->rdmveh = opt.pool;
    const int templates = opt.boxVehicles ? opt.templateCount : vehicleTemplateCount();
    // A pool given in the options is used as it is; an empty one becomes each template index, so
    // three templates give 0, 1, 2.
    if (L.shell->rdmveh.empty())
        for (int i = 0; i < templates; ++i) L.shell->rdmveh.push_back(i);
    // Both lists start as 0, 1, 2 and so on, one entry per point, matching the child order in
    // which the points are created below.
    L.shell->totalSpawners.resize(spawner::kSpawnPoints);
    for (int i = 0; i < spawner::kSpawnPoints; ++i) L.shell->totalSpawners[i] = i;
    L.shell->totalFinishers.resize(spawner::kFinishPoints);
    for (int i = 0; i < spawner::kFinishPoints; ++i) L.shell->totalFinishers[i] = i;
    L.shell->buttonClick = addSound(scene, &shellGo->transform(), "click", 0.1f, false);
    L.shell->cameraControl = L.rig;

    // Vehicle templates under an inactive holder.
    GameObject* holder = scene.CreateGameObject("Vehicle Templates");
    // Switched off before anything goes under it, so the templates are inactive through their
    // parent while their own active flags stay set.
    holder->SetActive(false);
    if (opt.boxVehicles) {
        for (int i = 0; i < opt.templateCount; ++i) {
            const bool tows = std::find(opt.trailerVehicles.begin(), opt.trailerVehicles.end(),
                                        i) != opt.trailerVehicles.end();
            L.templates.push_back(
                buildBoxVehicleTemplate(scene, i, &holder->transform(), opt.maxTorque, tows));
        }
    } else {
        L.templates = buildVehicleTemplates(scene, &holder->transform());
    }
    // Same order as templates, so an index means the same vehicle in both lists.
    for (GameObject* t : L.templates) L.shell->vehicles.emplace_back(t);

    // In-run display and the lose menu.
    GameObject* canvas = scene.CreateGameObject("Canvas");
    L.gameUI = scene.CreateGameObject("gameUI", &canvas->transform());
    L.gameUI->SetActive(false);
    L.secondMenu = scene.CreateGameObject("secondMenu", &canvas->transform());
    L.secondMenu->SetActive(false);
    // As a child of secondMenu it shows only while both are active.
    L.loseMenu = scene.CreateGameObject("loseMenu", &L.secondMenu->transform());
    L.loseMenu->SetActive(false);
    L.shell->gameUI = L.gameUI;
    L.shell->secondMenu = L.secondMenu;
    L.shell->loseMenu = L.loseMenu;

    // Finish marker with the live trigger, and the locator high above it.
    // The trigger is a tall column, so a vehicle can reach it above whatever is parked there.
    L.finishLight =
        addBox(scene, "finishLight", nullptr, Vec3(0), Vec3(8, 3000, 8), "Finish", true);
    // Centred at 1498 with half height 1500, the trigger reaches from 2 m below the marker to 2998
    // m above it.
    L.finishLight->GetComponent<BoxCollider>()->setCenter(Vec3(0, 1498, 0));
    L.finishMarker = L.finishLight->AddComponent<Renderer>();
    L.finishMarker->mesh = boxMesh();
    L.finishLight->SetActive(false);
    L.finishLocator = scene.CreateGameObject("finishLocator");

    // The run's hierarchy.
    L.levelController = scene.CreateGameObject("levelController");
    // Off before components go onto or under it, so the run first wakes in startRun, after the
    // wiring below is complete.
    L.levelController->SetActive(false);
    L.shell->levelController = L.levelController;
    Transform* lc = &L.levelController->transform();
    L.run = L.levelController->AddComponent<VehsMonitor>();

    Transform* sounds = &scene.CreateGameObject("Sounds", lc)->transform();
    VehsMonitor& vm = *L.run;
    // The lengths are seconds. Ticking and traffic loop; the others run out by themselves after
    // the length given.
    vm.Crash = addSound(scene, sounds, "crash", 1.0f, false);
    vm.bump = addSound(scene, sounds, "bump", 0.4f, false);
    vm.pool = addSound(scene, sounds, "splash", 1.0f, false);
    vm.pipe = addSound(scene, sounds, "pipe", 1.0f, false);
    vm.finish = addSound(scene, sounds, "finish", 1.0f, false);
    vm.ticking = addSound(scene, sounds, "tick", 1.0f, true);
    vm.timesUp = addSound(scene, sounds, "timesup", 1.5f, false);
    vm.loseSound = addSound(scene, sounds, "lose", 1.5f, false);
    vm.cityTraffic = addSound(scene, sounds, "traffic", 8.0f, true);
    vm.closeCallSound = addSound(scene, sounds, "closecall", 0.8f, false);

    Transform* ui = &L.gameUI->transform();
    vm.timerText = addText(scene, ui, "Timer", Vec3(0, 320, 0), Color::white());
    vm.scoreText = addText(scene, ui, "Score", Vec3(-520, 320, 0), Color::white());
    vm.vehsText = addText(scene, ui, "Vehicles", Vec3(520, 320, 0), Color::white());
    vm.encouragement =
        addText(scene, ui, "Encouragement", Vec3(550, -150, 0), Color(0.35f, 0.85f, 1.0f, 1.0f));
    vm.replayCaption = addText(scene, &L.loseMenu->transform(), "Replay Caption", Vec3(0, -120, 0),
                               Color::white());
    GameObject* replayButton = scene.CreateGameObject("Replay", &L.loseMenu->transform());
    vm.repeatImage = replayButton->AddComponent<Image>();
    auto* button = replayButton->AddComponent<Button>();
    button->AddListener([run = Ref<VehsMonitor>(L.run)] {
        if (auto* r = run.get()) r->repeatLastVehicle();
    });

    GameObject* spGo = scene.CreateGameObject("spawner", lc);
    L.spawn = spGo->AddComponent<spawner>();
    L.spawn->gameMonitor = L.shell;
    L.spawn->vehsmonitor = L.run;
    L.spawn->finishLight = L.finishLight;
    L.spawn->finishLocator = L.finishLocator;
    vm.Spawner = L.spawn;

    // child 0: spawn points, a grid facing +z; children 0..73 are the small ones.
    GameObject* spawnBox = scene.CreateGameObject("Spawn Points", &spGo->transform());
    // Column is i % 15 and row i / 15: point 16 is column 1, row 1, at x -280, z -186. Names, list
    // order and child order follow i, the number totalSpawners holds.
    for (int i = 0; i < spawner::kSpawnPoints; ++i) {
        GameObject* p =
            scene.CreateGameObject("Spawn " + std::to_string(i), &spawnBox->transform());
        const float x = -300 + kSpawnSpacingX * static_cast<float>(i % kSpawnColumns);
        const float z = -200 + kSpawnSpacingZ * static_cast<float>(i / kSpawnColumns);
        p->transform().setPosition(Vec3(x, 0.05f, z));
        // Each point is turned 37 degrees further than the one before, wrapped at 360: point 16
        // gets 592 - 360 = 232.
        p->transform().setRotation(quatFromEuler(Vec3(0, static_cast<float>((i * 37) % 360), 0)));
        L.spawnPoints.push_back(p);
    }
    // child 1: finish points over the whole city.
    GameObject* finishBox = scene.CreateGameObject("Finish Points", &spGo->transform());
    // The holder has to be made after that of the spawn points to be child 1. Twelve points to a
    // row: point 13 is at x -407, z -177.
    for (int i = 0; i < spawner::kFinishPoints; ++i) {
        GameObject* p =
            scene.CreateGameObject("Finish " + std::to_string(i), &finishBox->transform());
        const float x = -460 + 53.0f * static_cast<float>(i % kFinishColumns);
        const float z = -210 + 33.0f * static_cast<float>(i / kFinishColumns);
        p->transform().setPosition(Vec3(x, 0.05f, z));
        L.finishPoints.push_back(p);
    }

    // The finish indicator and its arrow; it rides on each trip's vehicle.
    GameObject* fiGo = scene.CreateGameObject("finishIndicator", lc);
    L.indicator = fiGo->AddComponent<finishIndicator>();
    GameObject* arrow = scene.CreateGameObject("Arrow", &fiGo->transform());
    arrow->transform().setLocalScale(Vec3(0.6f, 0.3f, 1.5f));
    arrow->AddComponent<Renderer>()->mesh = boxMesh();
    L.indicator->arrow = arrow;
    L.spawn->finInd = L.indicator;
    L.shell->finishIndicator = fiGo;

    GameObject* hider = scene.CreateGameObject("arrowIndicator", lc);
    L.arrowHider = hider->AddComponent<arrowIndicator>();
    L.arrowHider->finInd = L.indicator;
    L.arrowHider->meshRenderer = L.finishMarker;

    GameObject* camMon = scene.CreateGameObject("CameraMonitor", lc);
    L.cameraMonitor = camMon->AddComponent<CameraMonitor>();
    L.cameraMonitor->cameraControl = L.rig;
    L.cameraMonitor->gameMonitor = L.shell;
    L.shell->cameraMonitor = L.cameraMonitor;
    // One CameraMonitor serves the shell and the spawner, and it is given the same rig the shell
    // holds.
    L.spawn->cameraMonitor = L.cameraMonitor;

    GameObject* mini = scene.CreateGameObject("Minimap Camera", lc);
    L.minimap = mini->AddComponent<minimapCamera>();
    vm.miniCam = L.minimap;

    return L;
}

}  // namespace tv
