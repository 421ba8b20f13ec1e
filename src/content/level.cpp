#include "content/level.h"

#include <algorithm>

#include "content/meshes.h"
#include "content/vehicle_templates.h"
#include "gameplay/VehsMonitor.h"
#include "gameplay/spawner.h"
#include "platform/android_bridge.h"
#include "platform/assert.h"
#include "platform/audio.h"
#include "platform/game_service.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/primitives.h"
#include "platform/render.h"
#include "platform/sound_synth.h"
#include "platform/ui.h"
#include "shell/CameraMonitor.h"
#include "shell/GameMonitor.h"
#include "shell/MenuKeys.h"
#include "shell/NoseMark.h"
#include "shell/SpeedReadout.h"
#include "shell/WorldMonitor.h"
#include "shell/minimapCamera.h"
#include "shell/minimapGuide.h"
#include "vehicles/CarController.h"
#include "vehicles/CarEvents.h"
#include "vehicles/CarUserControl.h"
#include "vehicles/DriverSeat.h"
#include "vehicles/DrivingControls.h"
#include "vehicles/RearWheelDrive.h"
#include "vehicles/TouchPedals.h"
#include "vehicles/TrackerShadow.h"
#include "vehicles/arrowIndicator.h"
#include "vehicles/arrowLean.h"
#include "vehicles/finishIndicator.h"

namespace tv {
namespace {

// What each of the 16 display vehicles of the gallery brings into the pool, by display index.
constexpr int kGalleryIndexes[16] = {10, 14, 11, 38, 17, 31, 21, 39, 0, 1, 2, 3, 4, 5, 6, 7};

// The starting pool: the 21 small vehicles the gallery does not hold (the small spawn points'
// part), the same 21 again, then the 5 heavy ones. Earned vehicles go in at their own index:
// the divider grows by at most 14 (to 35) and every entry it can reach is small, while the two
// heavy gallery vehicles go in at 38 and 39, behind it whatever order the rows open in. Heavy
// vehicles are 5 of 47 entries, so a fresh game's first vehicle is small about 19 times in 20.
constexpr int kStartingPool[] = {
    8,  9,  12, 13, 15, 16, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34,  //
    8,  9,  12, 13, 15, 16, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34,  //
    35, 36, 37, 40, 41};
constexpr int kStartingDivider = 21;

AudioSource* addSound(Scene& scene, Transform* parent, const char* clip, bool loop, float volume) {
    GameObject* go = scene.CreateGameObject(clip, parent);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = synthClip(clip);
    s->loop = loop;
    s->volume = volume;
    s->spatialBlend = 0;  // the run's cues are heard the same wherever the camera is
    return s;
}

// The finish arrow: a block arrow along +z, centred on its origin, with a pitched top so
// its two halves catch the eye differently. Unlit with the shading painted in, so it reads
// the same by day, by night and in the rain.
MeshPtr finishArrowMesh() {
    constexpr float kShaftHalf = 0.3f, kHeadHalf = 0.85f;
    constexpr float kTail = -1.35f, kNeck = 0.05f, kTip = 1.35f;
    constexpr float kEdge = 0.24f, kRidge = 0.42f;  // top at the outline and along the middle
    const Color topL(1.0f, 0.88f, 0.2f), topR(0.95f, 0.72f, 0.08f);
    const Color side(0.86f, 0.46f, 0.05f), end(0.7f, 0.34f, 0.03f), under(0.4f, 0.2f, 0.02f);
    MeshBuilder mb;
    auto poly = [&](std::initializer_list<Vec3> c, const Vec3& out, const Color& col) {
        mb.polygon(c.begin(), static_cast<int>(c.size()), out, col);
    };
    // Shaft.
    const float w = kShaftHalf;
    poly({{-w, 0, kTail}, {w, 0, kTail}, {w, 0, kNeck}, {-w, 0, kNeck}}, {0, -1, 0}, under);
    poly({{-w, 0, kTail}, {-w, 0, kNeck}, {-w, kEdge, kNeck}, {-w, kEdge, kTail}}, {-1, 0, 0},
         side);
    poly({{w, 0, kTail}, {w, 0, kNeck}, {w, kEdge, kNeck}, {w, kEdge, kTail}}, {1, 0, 0}, side);
    poly({{-w, 0, kTail}, {w, 0, kTail}, {w, kEdge, kTail}, {0, kRidge, kTail}, {-w, kEdge, kTail}},
         {0, 0, -1}, end);
    poly({{-w, kEdge, kTail}, {0, kRidge, kTail}, {0, kRidge, kNeck}, {-w, kEdge, kNeck}},
         {-0.3f, 1, 0}, topL);
    poly({{w, kEdge, kTail}, {0, kRidge, kTail}, {0, kRidge, kNeck}, {w, kEdge, kNeck}},
         {0.3f, 1, 0}, topR);
    // Head.
    const float h = kHeadHalf;
    poly({{-h, 0, kNeck}, {h, 0, kNeck}, {0, 0, kTip}}, {0, -1, 0}, under);
    poly({{-h, 0, kNeck}, {0, 0, kTip}, {0, kEdge, kTip}, {-h, kEdge, kNeck}}, {-1, 0, 0.5f}, side);
    poly({{h, 0, kNeck}, {0, 0, kTip}, {0, kEdge, kTip}, {h, kEdge, kNeck}}, {1, 0, 0.5f}, side);
    poly({{-h, 0, kNeck}, {h, 0, kNeck}, {h, kEdge, kNeck}, {0, kRidge, kNeck}, {-h, kEdge, kNeck}},
         {0, 0, -1}, end);
    poly({{-h, kEdge, kNeck}, {0, kRidge, kNeck}, {0, kEdge, kTip}}, {-0.2f, 1, 0}, topL);
    poly({{h, kEdge, kNeck}, {0, kRidge, kNeck}, {0, kEdge, kTip}}, {0.2f, 1, 0}, topR);
    // Centred in height as well, so it turns about its middle.
    Mesh m = mb.mesh();
    for (Vec3& p : m.positions) p.y -= kRidge * 0.5f;
    m.name = "finish arrow";
    return makeMesh(std::move(m));
}

// A marker of the minimap: an arrowhead along +z on a dark rim, facing up for the camera
// above (the finish beyond the map's edge in the locator's green, the driven vehicle white).
MeshPtr mapArrowMesh(float size, const Color& fill, const Color& rim) {
    MeshBuilder mb;
    const Vec3 up(0, 1, 0);
    auto head = [&](float s, float y, const Color& c) {
        const Vec3 tip(0, y, 5.5f * s), l(-5 * s, y, -3.5f * s), r(5 * s, y, -3.5f * s);
        const Vec3 notch(0, y, -1.2f * s);
        const Vec3 right[3] = {tip, r, notch}, left[3] = {tip, notch, l};
        mb.polygon(right, 3, up, c);
        mb.polygon(left, 3, up, c);
    };
    head(size * 1.35f, -0.3f, rim);
    head(size, 0, fill);
    return mb.build("map arrow");
}

}  // namespace

StartingPool startingPool() {
    StartingPool sp;
    sp.galleryIndexes.assign(std::begin(kGalleryIndexes), std::end(kGalleryIndexes));
    sp.pool.assign(std::begin(kStartingPool), std::end(kStartingPool));
    sp.divider = kStartingDivider;
    return sp;
}

GameLevel buildGameLevel(Scene& scene) {
    Scene::BuildScope scope(scene);
    if (!PhysicsWorld::of(scene)) installPhysics(scene);
    if (!android::Runtime::current()) android::install(scene);
    if (!gs::GameServices::active(scene)) gs::installLocalGameService(scene);

    GameLevel L;
    L.shell = buildShell(scene);
    GameMonitor* gm = L.shell.gameMonitor;
    GameObject* level = L.shell.levelController;
    Transform* lc = &level->transform();

    // The run controller sits on the level controller itself: a vehicle's components find it
    // (and the ambience) on the root object of their hierarchy.
    L.run = level->AddComponent<VehsMonitor>();
    VehsMonitor& vm = *L.run;
    if (WorldMonitor* wm = L.shell.worldMonitor) wm->vehsMonitor = L.run;
    Transform* sounds = &scene.CreateGameObject("Run Sounds", lc)->transform();
    vm.Crash = addSound(scene, sounds, "crash", false, 1.0f);
    vm.bump = addSound(scene, sounds, "bump", false, 0.8f);
    vm.pool = addSound(scene, sounds, "splash", false, 1.0f);
    vm.pipe = addSound(scene, sounds, "pipe", false, 1.0f);
    vm.finish = addSound(scene, sounds, "finish", false, 0.9f);
    vm.ticking = addSound(scene, sounds, "tick", true, 0.7f);
    vm.timesUp = addSound(scene, sounds, "timesup", false, 1.0f);
    vm.loseSound = addSound(scene, sounds, "lose", false, 1.0f);
    vm.cityTraffic = addSound(scene, sounds, "traffic", true, 0.35f);
    vm.closeCallSound = addSound(scene, sounds, "closecall", false, 0.9f);
    vm.timerText = L.shell.timerText;
    vm.scoreText = L.shell.scoreText;
    vm.vehsText = L.shell.vehsText;
    vm.encouragement = L.shell.encouragement;
    vm.replayCaption = L.shell.replayCaption;
    vm.repeatImage = L.shell.repeatImage;
    vm.miniCam = L.shell.minimap;
    {
        // The driven vehicle's nose, seen from above.
        GameObject* go = scene.CreateGameObject("noseMark", lc);
        auto* nose = go->AddComponent<NoseMark>();
        nose->run = L.run;
        nose->rig = L.shell.cameraRig;
        GameObject* model = scene.CreateGameObject("Nose Mark", &go->transform());
        auto* r = model->AddComponent<Renderer>();
        r->mesh = NoseMark::buildMesh();
        r->castShadows = false;
        auto m = std::make_shared<Material>();
        m->name = "nose mark";
        m->unlit = true;
        r->setSharedMaterial(m);
        r->setEnabled(false);
        nose->mark = r;
    }
    if (Text* speed = L.shell.speedText) {
        auto* r = scene.CreateGameObject("speedReadout", lc)->AddComponent<SpeedReadout>();
        r->run = L.run;
        r->label = speed;
    }
    if (Button* replay = L.shell.replayButton)
        replay->AddListener([run = Ref<VehsMonitor>(L.run)] {
            if (auto* r = run.get()) r->repeatLastVehicle();
        });

    // The spawner: child 0 holds the spawn points, child 1 the finish points.
    GameObject* spGo = scene.CreateGameObject("spawner", lc);
    L.spawn = spGo->AddComponent<spawner>();
    GameObject* spawnHolder = scene.CreateGameObject("Spawn Points", &spGo->transform());
    GameObject* finishHolder = scene.CreateGameObject("Finish Points", &spGo->transform());
    L.city = buildCity(scene, &spawnHolder->transform(), &finishHolder->transform());
    // Lamp posts, trunks and bollards neither pull the camera in nor hide the vehicle.
    if (CameraRig* rig = L.shell.cameraRig)
        rig->blockingLayers = kDefaultRaycastLayers & ~(1u << kCityPropsLayer);
    // Day and night come from the city: its ground looks and its night lights (street lamps,
    // lit windows) replace the shell's stand-ins, which are folded into them.
    if (WorldMonitor* wm = L.shell.worldMonitor) {
        for (GameObject* stale : {wm->daySoil.get(), wm->nightSoil.get()})
            if (stale) scene.Destroy(stale);
        wm->daySoil = L.city.daySoil;
        wm->nightSoil = L.city.nightSoil;
        if (GameObject* shellNight = wm->nightlights.get()) {
            shellNight->transform().SetParent(&L.city.nightLights->transform(), true);
            shellNight->SetActive(true);
        }
        wm->nightlights = L.city.nightLights;
    }
    L.spawn->gameMonitor = gm;
    L.spawn->vehsmonitor = L.run;
    L.spawn->cameraMonitor = L.shell.cameraMonitor;
    L.spawn->finishLight = L.city.finishLight;
    L.spawn->finishLocator = L.city.finishLocator;
    vm.Spawner = L.spawn;

    // The finish arrow rides on each trip's vehicle; it hides near a visible finish.
    GameObject* fiGo = scene.CreateGameObject("finishIndicator", lc);
    L.indicator = fiGo->AddComponent<finishIndicator>();
    GameObject* arrow = scene.CreateGameObject("Arrow", &fiGo->transform());
    {
        GameObject* model = scene.CreateGameObject("Arrow Model", &arrow->transform());
        model->AddComponent<arrowLean>();
        auto* r = model->AddComponent<Renderer>();
        r->mesh = finishArrowMesh();
        r->castShadows = false;
        auto m = std::make_shared<Material>();
        m->name = "arrow";
        m->unlit = true;
        r->setSharedMaterial(m);
    }
    L.indicator->arrow = arrow;
    L.spawn->finInd = L.indicator;
    gm->finishIndicator = fiGo;
    GameObject* hider = scene.CreateGameObject("arrowIndicator", lc);
    L.arrowHider = hider->AddComponent<arrowIndicator>();
    L.arrowHider->finInd = L.indicator;
    L.arrowHider->meshRenderer = L.city.finishMarker;

    // The minimap's way to the finish: the route line and the marker at the map's edge.
    {
        GameObject* guideGo = scene.CreateGameObject("minimapGuide", lc);
        L.guide = guideGo->AddComponent<minimapGuide>();
        L.guide->miniCam = L.shell.minimap;
        L.guide->Spawner = L.spawn;
        L.guide->roads = L.city.roads;
        GameObject* line = scene.CreateGameObject("Route Line", &guideGo->transform());
        line->setLayer(Camera::kMinimapLayer);
        auto* lr = line->AddComponent<Renderer>();
        lr->castShadows = false;
        auto lm = std::make_shared<Material>();
        lm->name = "Route Line";
        lm->unlit = true;
        lr->setSharedMaterial(lm);
        line->SetActive(false);
        L.guide->routeLine = lr;
        GameObject* marker = scene.CreateGameObject("Finish Edge Marker", &guideGo->transform());
        marker->setLayer(Camera::kMinimapLayer);
        auto* mr = marker->AddComponent<Renderer>();
        mr->mesh = mapArrowMesh(1.4f, Color(0.25f, 1.0f, 0.4f), Color(0.02f, 0.2f, 0.06f));
        mr->castShadows = false;
        mr->setSharedMaterial(lm);
        marker->SetActive(false);
        L.guide->edgeMarker = marker;
        GameObject* you = scene.CreateGameObject("Vehicle Map Marker", &guideGo->transform());
        you->setLayer(Camera::kMinimapLayer);
        auto* yr = you->AddComponent<Renderer>();
        yr->mesh = mapArrowMesh(1.1f, Color(1, 1, 1), Color(0.05f, 0.05f, 0.1f));
        yr->castShadows = false;
        yr->setSharedMaterial(lm);
        you->SetActive(false);
        L.guide->vehicleMarker = you;
    }

    // The menus answer the keyboard too.
    gm->gameObject().AddComponent<MenuKeys>()->gameMonitor = gm;

    // Driving controls on the in-run display.
    if (L.shell.gameUI)
        gm->touchPedals = buildDrivingControls(scene, &L.shell.gameUI->transform(), L.run).pedals;

    // Vehicle templates stay asleep under a hidden holder.
    GameObject* holder = scene.CreateGameObject("Vehicle Templates");
    holder->SetActive(false);
    L.templates = buildVehicleTemplates(scene, &holder->transform());
    gm->vehicles.clear();
    for (GameObject* t : L.templates) gm->vehicles.emplace_back(t);

    // The scene's progress before any load: the starting pool with divider 0, so a first
    // launch writes its first save file with the real divider.
    StartingPool sp = startingPool();
    gm->rdmveh = sp.pool;
    gm->theDevider = 0;
    gm->rdmvehPlus = sp.galleryIndexes;
    if (!gm->cameraTargerts.empty() && L.city.menuPoints.size() == gm->cameraTargerts.size()) {
        // The city knows where its good views are.
        for (std::size_t i = 0; i < gm->cameraTargerts.size(); ++i)
            gm->cameraTargerts[i] = L.city.menuPoints[i];
    }
    const std::vector<std::string> missing = checkGameLevel(L);
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : "; ") + m;
    TV_ASSERT(missing.empty(), "level: the built level lacks " + list);
    return L;
}

std::vector<std::string> checkGameLevel(const GameLevel& L) {
    std::vector<std::string> missing;
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) missing.push_back(what);
    };
    const ShellScene& sh = L.shell;
    need(sh.gameMonitor && sh.levelController && sh.cameraRig && sh.cameraMonitor &&
             sh.worldMonitor && sh.minimap && sh.gameUI,
         "a part of the shell");
    for (const std::string& name : screenNames()) {
        bool found = false;
        for (const auto& [n, go] : sh.screens) found = found || (n == name && go);
        need(found, "the screen " + name);
    }

    const VehsMonitor* run = L.run;
    need(run && sh.levelController && &run->gameObject() == sh.levelController,
         "the run controller on the level controller");
    if (run) {
        need(run->Spawner.get() == L.spawn, "the run controller's spawner");
        need(run->Crash && run->bump && run->pool && run->pipe && run->finish && run->ticking &&
                 run->timesUp && run->loseSound && run->cityTraffic && run->closeCallSound,
             "a sound of the run");
        need(run->timerText && run->scoreText && run->vehsText && run->miniCam,
             "the run controller's display or minimap");
    }

    const spawner* sp = L.spawn;
    need(sp != nullptr, "the spawner");
    if (sp) {
        need(sp->gameMonitor.get() == sh.gameMonitor && sp->vehsmonitor.get() == run &&
                 sp->cameraMonitor.get() == sh.cameraMonitor && sp->finInd.get() == L.indicator,
             "the spawner's references");
        need(sp->finishLight && sp->finishLocator, "the spawner's finish marker and locator");
        const Transform& t = sp->transform();
        need(t.childCount() >= 2 && t.GetChild(0)->childCount() == kCitySpawnPoints &&
                 t.GetChild(1)->childCount() == kCityFinishPoints,
             "the spawner's spawn and finish points");
    }
    need(L.indicator && L.indicator->arrow, "the finish indicator's arrow");
    need(L.arrowHider && L.indicator && L.arrowHider->finInd.get() == L.indicator &&
             L.arrowHider->meshRenderer,
         "the arrow hider's references");
    need(L.guide && L.guide->roads && L.guide->miniCam, "the minimap guide's references");

    const City& c = L.city;
    const GameObject* marker = c.finishTrigger.get();
    const BoxCollider* trigger = marker ? marker->GetComponent<BoxCollider>() : nullptr;
    need(marker && marker->tag() == "Finish" && trigger && trigger->isTrigger(),
         "the finish trigger");
    need(c.finishLocator && c.finishLocator->layer() == Camera::kMinimapLayer,
         "the finish locator on the minimap layer");
    for (const char* tag : kCityHazardTags) {
        const auto it = c.hazards.find(tag);
        bool ok = it != c.hazards.end() && !it->second.empty();
        if (ok)
            for (const auto& h : it->second) ok = ok && h && h->GetComponent<Collider>();
        need(ok, std::string("the hazards tagged ") + tag);
    }
    bool props = false;
    if (c.root)
        for (const MeshCollider* mc : c.root->scene().FindObjectsOfType<MeshCollider>(true))
            props = props || mc->gameObject().layer() == kCityPropsLayer;
    need(props, "the props collider on its layer");
    need(static_cast<int>(c.menuPoints.size()) == kCityMenuPoints, "the menu camera points");
    need(c.roads && !c.roads->lanes().empty(), "the road graph");

    need(!L.templates.empty(), "the vehicle templates");
    for (std::size_t i = 0; i < L.templates.size(); ++i) {
        const GameObject* v = L.templates[i];
        // A drive: the car model and its control, or the simple rear-wheel mover.
        const bool drive =
            v && ((v->GetComponent<CarController>() && v->GetComponent<CarUserControl>()) ||
                  v->GetComponent<RearWheelDrive>());
        need(drive && v->GetComponent<Rigidbody>() && v->GetComponent<DriverSeat>() &&
                 v->GetComponent<TrackerShadow>() && v->GetComponent<CarEvents>(),
             "a part of vehicle template " + std::to_string(i));
    }
    return missing;
}

}  // namespace tv
