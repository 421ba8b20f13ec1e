#pragma once
// The city of every run, built in code from a fixed seed so it is the same on every launch:
// streets, avenues and narrow lanes on a jittered grid, pavements, blocks of buildings,
// parks, a gas station, a construction site, the hazards the vehicles react to, street
// lights for the night, the spawn and finish points the spawner draws from, the finish
// marker, the menu camera points and the road graph an autopilot plans on. The layout is a
// plan of its own (city_plan.h); this builds the scene's city from it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/city_plan.h"
#include "content/road_graph.h"
#include "platform/camera_rig.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace tv {

constexpr float kCityLocatorHeight = 80;  // the finish locator floats this far above

// The hazard tags the vehicles react to.
// The layer of the posts', trunks' and bollards' collider: thin things a camera looks past.
constexpr int kCityPropsLayer = 9;

inline const char* const kCityHazardTags[] = {"gas trap", "fuel trap", "death trap", "pool trap",
                                              "slow trap"};

struct City {
    // A post, trunk or bollard as built: a round frustum standing on `base`, radius r0 at the
    // base and r1 at height h. Its collider is the drawn shape.
    struct Prop {
        enum class Kind { Post, Trunk, Bollard } kind = Kind::Post;
        Vec3 base{0};
        float r0 = 0, r1 = 0, h = 0;
        // Along a street: the way to the road (unit) and the distance from the axis to the
        // kerb's face. Zero elsewhere (parks, the verge).
        Vec3 toRoad{0};
        float kerb = 0;
    };
    Ref<GameObject> root;          // "City": everything static lies below it
    Ref<GameObject> spawnHolder;   // 300 spawn points as children 0..299
    Ref<GameObject> finishHolder;  // 120 finish points as children 0..119
    std::vector<Ref<GameObject>> spawnPoints;
    std::vector<Ref<GameObject>> finishPoints;
    // The marker moved onto the current finish point (hidden until the first trip). It is
    // tagged "Finish" and carries the live trigger, a light and its renderer; finishTrigger is
    // the same object.
    Ref<GameObject> finishLight;
    Ref<GameObject> finishTrigger;
    Ref<Renderer> finishMarker;  // the marker's renderer (the arrow hides while it is seen)
    // Moved to 80 units above the current finish point; seen by the minimap camera.
    Ref<GameObject> finishLocator;
    // Hazard objects by tag; each carries its collider (solid for gas and fuel traps,
    // triggers for death and pool traps, a flat ground piece for slow traps).
    std::map<std::string, std::vector<Ref<GameObject>>> hazards;
    std::vector<Ref<GameObject>> menuPoints;  // 11 camera targets, facing along a street
    std::shared_ptr<const RoadGraph> roads;
    // Every tree's crown as a sphere round it. Crowns have no collider (vehicles drive under
    // them); the city adds them to the scene's CameraKeepOut so the camera stays out.
    std::vector<CameraKeepOut::Sphere> treeCrowns;
    Bounds bounds;  // x and z are the minimap bounds; y spans ground to the highest roof

    // Ambience pieces: the ground's day and night look (one shown at a time), and the
    // lights of the night (street lamps, lit windows, the night sky), hidden by day.
    Ref<GameObject> daySoil;
    Ref<GameObject> nightSoil;
    Ref<GameObject> dayLight;     // the day environment (sun and sky)
    Ref<GameObject> nightLights;  // night environment, street lights, lit windows

    // What was built, for the benchmark and the log.
    int staticColliders = 0;  // collider components: the city's mesh and the hazards
    int staticBoxes = 0;      // boxes merged into those meshes
    int triangles = 0;
    int streetLights = 0;
    std::vector<Prop> props;  // street lights' posts, tree trunks, bollards
};

// Builds the city into the scene. Spawn and finish points go under the given holders (the
// spawner's children 0 and 1); when a holder is null one is made under the city's root.
// Installs the physics world if the scene has none. The static city is one triangle-mesh
// collider, its posts, trunks and bollards a second, slippery one; every hazard has its own
// box collider.
City buildCity(Scene& scene, Transform* spawnHolder = nullptr, Transform* finishHolder = nullptr,
               std::uint32_t seed = kCitySeed);

}  // namespace tv
