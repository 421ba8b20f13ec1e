/*
 * Turns a city plan made from a seed into scene objects and returns a City of handles and counts.
 * buildCity makes the plan and runs a CityBuilder on it; build installs the physics, lets
 * buildStatics create the objects, then fills in bounds and totals. The steps share city_, plan_
 * and rng_ and run in a fixed order: the root objects first, since later steps hang things below
 * them, then ground, roads, blocks and border, then points, marker and ambience, with finishMeshes
 * last. The city starts in its day look.
 */
#include "content/city.h"

#include <cstdio>
#include <string>

#include "content/city_builder.h"
#include "platform/camera_rig.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace tv::citybuild {

City CityBuilder::build(Transform* spawnHolder, Transform* finishHolder) {
    installPhysics(scene_);
    buildStatics(spawnHolder, finishHolder);
    CameraKeepOut& keepOut = CameraKeepOut::of(scene_);
    for (const auto& crown : city_.treeCrowns) keepOut.add(crown);
    city_.roads = plan_.roads;
    // x and z stop at the city limits without kGroundMargin, so the outer strip of ground lies
    // outside these bounds.
    city_.bounds.min = Vec3(kCityMinX, 0, kCityMinZ);
    city_.bounds.max = Vec3(kCityMaxX, maxHeight_, kCityMaxZ);
    // Each hazard object counts as one collider on top of those already counted: lists of 3 and 2
    // objects add 5.
    for (const auto& [tag, list] : city_.hazards)
        city_.staticColliders += static_cast<int>(list.size());
    city_.staticBoxes = staticBoxes_;
    Log::info("City: " + std::to_string(city_.triangles) + " triangles, " +
              std::to_string(staticBoxes_) + " static boxes in " +
              std::to_string(city_.staticColliders) + " colliders, " +
              std::to_string(city_.streetLights) + " street lights, " +
              std::to_string(city_.treeCrowns.size()) + " trees, " +
              std::to_string(plan_.roads->lanes().size()) + " lanes");
    return city_;
}

void CityBuilder::buildStatics(Transform* spawnHolder, Transform* finishHolder) {
    Scene::BuildScope scope(scene_);
    root_ = scene_.CreateGameObject("City");
    city_.root = root_;
    hazardRoot_ = scene_.CreateGameObject("Hazards", &root_->transform());
    nightRoot_ = scene_.CreateGameObject("Night Lights", &root_->transform());
    // Starts hidden. buildAmbience puts the night Environment on this same object, so one
    // SetActive switches the lights below it and the night sky together.
    nightRoot_->SetActive(false);
    city_.nightLights = nightRoot_;
    // Covers the same rectangle as the ground laid below: the city limits widened by kGroundMargin
    // on every side.
    batches_.init(kCityMinX - kGroundMargin, kCityMinZ - kGroundMargin, kCityMaxX + kGroundMargin,
                  kCityMaxZ + kGroundMargin);

    // The ground in 100 m pieces, so no ground triangle is much larger than a block.
    for (float x = kCityMinX - kGroundMargin; x < kCityMaxX + kGroundMargin; x += kGroundTile)
        for (float z = kCityMinZ - kGroundMargin; z < kCityMaxZ + kGroundMargin; z += kGroundTile)
            solid(Vec3(x, -1, z), Vec3(std::min(x + kGroundTile, kCityMaxX + kGroundMargin), 0,
                                       std::min(z + kGroundTile, kCityMaxZ + kGroundMargin)));
    buildRoadSurfaces();
    buildRoadWorks();
    for (const Block& b : blocks_) buildBlock(b);
    buildBorder();

    GameObject* spawnBox = nullptr;
    // The two holders are handled separately, so a caller may pass one and leave the other null.
    if (!spawnHolder) {
        spawnBox = scene_.CreateGameObject("Spawn Points", &root_->transform());
        spawnHolder = &spawnBox->transform();
    }
    if (!finishHolder)
        finishHolder = &scene_.CreateGameObject("Finish Points", &root_->transform())->transform();
    city_.spawnHolder = &spawnHolder->gameObject();
    city_.finishHolder = &finishHolder->gameObject();
    buildSpawns(spawnHolder);
    // Has to run before buildFinishMarker, which takes its position from the first finish point.
    buildFinishes(finishHolder);
    buildFinishMarker();
    buildMenuPoints();
    buildAmbience();
    finishMeshes();
}

void CityBuilder::buildSpawns(Transform* holder) {
    int index = 0;
    for (const SpawnSpot& s : drawSpawnSpots(plan_, rng_)) {
        char name[32];
        // Index 7 gives "Spawn 007". The buffer has room for the longest int, so no name is cut
        // short.
        std::snprintf(name, sizeof name, "Spawn %03d", index++);
        GameObject* go = scene_.CreateGameObject(name, holder);
        go->transform().setPosition(s.pos);
        go->transform().setRotation(lookRotation(s.dir));
        city_.spawnPoints.push_back(go);
    }
}

void CityBuilder::buildFinishes(Transform* holder) {
    int index = 0;
    for (const Vec3& p : drawFinishSpots(plan_, rng_)) {
        char name[32];
        std::snprintf(name, sizeof name, "Finish %03d", index++);
        GameObject* go = scene_.CreateGameObject(name, holder);
        // A finish spot is only a position, so the object keeps its default rotation, unlike a
        // spawn point, which is turned to its direction.
        go->transform().setPosition(p);
        city_.finishPoints.push_back(go);
    }
}

void CityBuilder::buildFinishMarker() {
    // The marker with the live trigger; the spawner moves it onto each trip's finish point.
    GameObject* marker = scene_.CreateGameObject("finishLight", &root_->transform());
    marker->setTag("Finish");
    // With no finish points the marker stays at its default position, and the locator below is
    // placed from there.
    if (!city_.finishPoints.empty())
        marker->transform().setPosition(city_.finishPoints[0]->transform().position());
    auto* trigger = marker->AddComponent<BoxCollider>();
    trigger->setIsTrigger(true);
    // With the centre at height 2, the box reaches from the marker's own height to 4 above it and
    // 6 to each side in x and z.
    trigger->setSize(Vec3(12, 4, 12));
    trigger->setCenter(Vec3(0, 2, 0));
    MeshBuilder mb;
    const Color beam(0.3f, 1.0f, 0.45f, 0.35f);
    mb.cylinder(Mat4(1), 5.5f, 5.5f, 0.06f, 24, Color(0.3f, 1.0f, 0.45f, 0.8f));
    mb.cylinder(Mat4(1), 4.5f, 3.8f, 14, 16, beam);
    auto* r = marker->AddComponent<Renderer>();
    r->mesh = mb.build("finish marker");
    r->castShadows = false;
    auto mat = std::make_shared<Material>();
    mat->name = "Finish Marker";
    mat->color = Color::white();
    mat->transparent = true;
    mat->unlit = true;
    r->setSharedMaterial(mat);
    auto* light = marker->AddComponent<Light>();
    light->type = Light::Type::Point;
    light->color = Color(0.4f, 1.0f, 0.5f);
    light->intensity = 2.5f;
    light->range = 22;
    // Hidden as a whole: the trigger, light and renderer sit on this one object, so activating it
    // brings back all three.
    marker->SetActive(false);
    city_.finishLight = marker;
    city_.finishTrigger = marker;
    city_.finishMarker = r;

    // Hangs below the root and not below the marker, so moving the marker does not carry it along;
    // whoever moves one must move the other. A marker at (40, 0, -60) puts it at (40, 80, -60).
    GameObject* locator = scene_.CreateGameObject("finishLocator", &root_->transform());
    locator->setLayer(Camera::kMinimapLayer);
    locator->transform().setPosition(marker->transform().position() +
                                     Vec3(0, kCityLocatorHeight, 0));
    // One-sided, facing up: the minimap camera above sees it, cameras below it do not.
    MeshBuilder lb;
    lb.flat(Vec3(0), 12, 12, Color(0.25f, 1.0f, 0.4f), 45);
    // Lies 0.05 above the first piece, because two overlapping faces in the same plane would
    // flicker.
    lb.flat(Vec3(0, 0.05f, 0), 12, 12, Color(0.25f, 1.0f, 0.4f));
    auto* lr = locator->AddComponent<Renderer>();
    lr->mesh = lb.build("finish locator");
    lr->castShadows = false;
    auto lmat = std::make_shared<Material>();
    lmat->name = "Finish Locator";
    lmat->unlit = true;
    lr->setSharedMaterial(lmat);
    city_.finishLocator = locator;
}

void CityBuilder::buildMenuPoints() {
    const std::vector<Vec3> chosen = chooseMenuPoints(plan_, solids_);
    GameObject* holder = scene_.CreateGameObject("Menu Camera Points", &root_->transform());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        GameObject* go =
            scene_.CreateGameObject("Menu Point " + std::to_string(k), &holder->transform());
        // Raised by 1 over the chosen point, so a point at y 0 gives a camera target at y 1.
        go->transform().setPosition(chosen[k] + Vec3(0, 1.0f, 0));
        city_.menuPoints.push_back(go);
    }
}

void CityBuilder::buildAmbience() {
    // Ground under everything, in a day and a night look; far enough out that fog hides
    // its edge.
    const Rect g{kCityMinX - kSoilMargin, kCityMinZ - kSoilMargin, kCityMaxX + kSoilMargin,
                 kCityMaxZ + kSoilMargin};
    // The mesh is plain white and the colour comes from the material, so the day and night soil
    // differ only in name and colour.
    auto soil = [&](const char* name, const Color& col) {
        GameObject* go = scene_.CreateGameObject(name, &root_->transform());
        MeshBuilder mb;
        mb.flat(Vec3(g.cx(), kGroundY, g.cz()), g.w(), g.d(), Color::white());
        auto* r = go->AddComponent<Renderer>();
        r->mesh = mb.build(name);
        r->castShadows = false;
        auto mat = std::make_shared<Material>();
        mat->name = name;
        mat->color = col;
        r->setSharedMaterial(mat);
        return go;
    };
    city_.daySoil = soil("daySoil", kGrass);
    city_.nightSoil = soil("nightSoil", Color(0.16f, 0.24f, 0.16f));
    // Matches nightRoot_, which also starts inactive. Both soils have the same place and size, so
    // showing them together would make them overlap exactly.
    city_.nightSoil->SetActive(false);

    GameObject* day = scene_.CreateGameObject("Day Light", &root_->transform());
    day->AddComponent<Environment>();
    city_.dayLight = day;
    // Sits on nightRoot_ and so is inactive until the night lights are switched on. The day
    // Environment above keeps its default values; this one sets its own priority and colours.
    auto* night = nightRoot_->AddComponent<Environment>();
    night->priority = 1;
    night->sunColor = Color(0.55f, 0.62f, 0.9f);
    night->sunIntensity = 0.18f;
    // The raw vector is about 0.995 long, so it is scaled to a unit direction.
    night->sunDir = glm::normalize(Vec3(0.3f, -0.9f, -0.3f));
    night->ambient = Color(0.1f, 0.11f, 0.17f);
    night->skyColor = Color(0.02f, 0.03f, 0.08f);
    night->fogColor = Color(0.05f, 0.06f, 0.11f);
    night->fogDensity = 0.004f;
}

}  // namespace tv::citybuild

namespace tv {

City buildCity(Scene& scene, Transform* spawnHolder, Transform* finishHolder, std::uint32_t seed) {
    // The builder lives only for this call. The City returned is a copy of its city_, while the
    // objects it refers to stay in the scene.
    citybuild::CityBuilder builder(scene, planCity(seed));
    return builder.build(spawnHolder, finishHolder);
}

}  // namespace tv
