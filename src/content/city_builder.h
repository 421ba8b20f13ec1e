#pragma once
// Inside the city's build: the builder that turns a plan into the scene's static city, shared
// by its files (city.cpp: the order and the points; city_geometry.cpp: roads, blocks,
// buildings and the edge; city_props.cpp: posts, trunks, bollards, lamps and hazards).
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/city.h"
#include "content/city_plan.h"
#include "content/meshes.h"
#include "platform/random.h"

namespace tv::citybuild {

using namespace cityplan;

constexpr float kKerb = 0.15f;  // pavements and block grounds stand this high
// The islands' bollards this far in from the road edge (m), at their inner ends.
constexpr float kBollardIn = kBayDepth - 0.3f;
// Posts, trunks and bollards are drawn and collide as prisms of this many sides.
constexpr int kPropSides = 8;
constexpr float kPropFriction = 0.1f, kPropBounce = 0.4f;
// Street lights and avenue trees stand this far in from the kerb's face (m).
constexpr float kLampIn = 1.8f, kAvenueTreeIn = 2.6f;
constexpr float kFloor = 3.2f;
constexpr float kTile = 40;           // merged meshes are cut into tiles this size
constexpr float kGroundMargin = 140;  // ground and scenery beyond the city's edge
constexpr float kGroundTile = 100;    // ground collider pieces (m)
constexpr float kSoilMargin = 2500;   // the drawn ground reaches this far beyond the edge
// Visual heights above the road; far views need real gaps against depth fighting (the soil
// under the whole city lies well below the streets, which cover it).
constexpr float kGroundY = -0.4f, kMarkY = 0.035f;

// ---- palette ----
constexpr Color kAsphalt{0.23f, 0.23f, 0.25f};
constexpr Color kJunctionAsphalt{0.25f, 0.25f, 0.265f};
constexpr Color kAlleyAsphalt{0.3f, 0.29f, 0.28f};
constexpr Color kMarking{0.92f, 0.92f, 0.88f};
constexpr Color kYellowLine{0.95f, 0.75f, 0.18f};
constexpr Color kPavementCol{0.66f, 0.64f, 0.6f};
constexpr Color kLotCol{0.57f, 0.56f, 0.53f};
constexpr Color kGrass{0.34f, 0.55f, 0.24f};
constexpr Color kParkGrass{0.38f, 0.6f, 0.27f};
constexpr Color kGravel{0.78f, 0.72f, 0.6f};
constexpr Color kDirt{0.47f, 0.34f, 0.2f};
constexpr Color kWater{0.22f, 0.48f, 0.72f, 0.82f};
constexpr Color kStone{0.72f, 0.7f, 0.66f};
constexpr Color kGlass{0.22f, 0.3f, 0.38f};
constexpr Color kLitWindow{1.0f, 0.84f, 0.52f};
constexpr Color kLampGlow{1.0f, 0.88f, 0.6f};
constexpr Color kPole{0.3f, 0.32f, 0.34f};
constexpr Color kTrunk{0.4f, 0.28f, 0.18f};
constexpr std::array<Color, 4> kFoliage{
    {{0.2f, 0.45f, 0.18f}, {0.26f, 0.5f, 0.2f}, {0.18f, 0.4f, 0.22f}, {0.33f, 0.52f, 0.16f}}};
constexpr std::array<Color, 11> kFacades{{{0.86f, 0.8f, 0.7f},
                                          {0.74f, 0.42f, 0.32f},
                                          {0.9f, 0.9f, 0.87f},
                                          {0.56f, 0.61f, 0.68f},
                                          {0.83f, 0.71f, 0.5f},
                                          {0.62f, 0.63f, 0.61f},
                                          {0.7f, 0.78f, 0.83f},
                                          {0.87f, 0.74f, 0.62f},
                                          {0.47f, 0.52f, 0.57f},
                                          {0.66f, 0.5f, 0.4f},
                                          {0.8f, 0.82f, 0.72f}}};
constexpr std::array<Color, 3> kRoofTiles{
    {{0.55f, 0.25f, 0.2f}, {0.4f, 0.3f, 0.26f}, {0.35f, 0.36f, 0.4f}}};

inline Color shade(const Color& c, float f) {
    return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a};
}

// Merged static geometry, per material and tile.
struct Batches {
    enum Layer { Opaque = 0, Water = 1, Glow = 2, Collision = 3, Props = 4, kLayers = 5 };
    int cols = 0, rows = 0;
    float x0 = 0, z0 = 0;
    std::vector<MeshBuilder> tiles[kLayers];

    void init(float minX, float minZ, float maxX, float maxZ);
    MeshBuilder& at(Layer layer, float x, float z);
    MeshBuilder& at(Layer layer, const Vec3& p) { return at(layer, p.x, p.z); }
};

class CityBuilder {
  public:
    CityBuilder(Scene& scene, CityPlan plan) : scene_(scene), plan_(std::move(plan)) {}

    City build(Transform* spawnHolder, Transform* finishHolder);

  private:
    // Geometry.
    void buildRoadSurfaces();
    void buildBlock(const Block& b);
    void buildBuildingsIn(const Rect& lot);
    void buildBuilding(const Rect& fp, int floors, const Color& col, bool pitched, bool tower);
    void buildPark(const Block& b, const Rect& lot);
    void buildGasStation(const Block& b, const Rect& lot);
    void buildConstruction(const Rect& lot);
    void buildBorder();
    void finishMeshes();
    void solid(const Vec3& lo, const Vec3& hi);
    void blockGround(const Rect& r, const Color& top);
    // Props and hazards.
    void buildRoadWorks();
    void buildBollards(const Block& b, const std::vector<Rect>& bays);
    void buildStreetFurniture(const Block& b);
    void buildTree(const Vec3& base, float scale, bool collider, const Vec3& toRoad = Vec3(0),
                   float kerb = 0);
    void buildStreetLight(const Vec3& base, const Vec3& towardRoad, float kerb);
    void buildPool(const Rect& r);
    void buildFountain(const Vec3& c);
    void buildHole(const Vec3& c, const Vec3& along);
    void buildPipeShaft(const Vec3& c);
    void buildGasTank(const Vec3& c, bool alongX);
    // A round post's collider, the frustum drawn with the same radii and sides, in the
    // slippery props mesh; `below` reaches under the base into the ground.
    void prop(City::Prop::Kind kind, const Vec3& base, float r0, float r1, float h, float below,
              const Vec3& toRoad = Vec3(0), float kerb = 0);
    GameObject* hazard(const std::string& tag, const Vec3& pos, const Vec3& size, bool trigger,
                       float yaw = 0);
    bool nearHazard(float x, float z, float clearance) const;
    // The points and the scene's pieces.
    void buildStatics(Transform* spawnHolder, Transform* finishHolder);
    void buildSpawns(Transform* holder);
    void buildFinishes(Transform* holder);
    void buildFinishMarker();
    void buildMenuPoints();
    void buildAmbience();

    Scene& scene_;
    const CityPlan plan_;
    Random rng_ = plan_.rng;  // goes on from the plan's draws
    const std::vector<GridLine>& cols_ = plan_.cols;
    const std::vector<GridLine>& rows_ = plan_.rows;
    const std::vector<Block>& blocks_ = plan_.blocks;
    const std::vector<Alley>& alleys_ = plan_.alleys;
    const std::vector<Segment>& segments_ = plan_.segments;
    const std::vector<RoadDirt>& roadDirt_ = plan_.roadDirt;
    const Vec3& downtown_ = plan_.downtown;
    City city_;
    Batches batches_;
    GameObject* root_ = nullptr;
    GameObject* hazardRoot_ = nullptr;
    GameObject* nightRoot_ = nullptr;
    std::vector<Rect> hazardRects_;  // every hazard's footprint
    std::vector<Bounds> solids_;     // every static box collider
    std::vector<Bounds> occluders_;  // the houses' solid boxes, drawn exactly as they are
    float maxHeight_ = 0;
    int staticBoxes_ = 0;
};

}  // namespace tv::citybuild
