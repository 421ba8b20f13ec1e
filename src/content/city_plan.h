#pragma once
// The city's layout as data, without a scene: the jittered grid of streets and avenues, the
// blocks and what stands in each, the narrow lanes and parking bays, the road graph, the
// streets under repair, and the spots spawn, finish and menu points are drawn from. The
// geometry and props are built from it (city.cpp); the plan draws its random numbers first,
// and the build goes on with the same stream.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "content/road_graph.h"
#include "platform/math.h"
#include "platform/random.h"
#include "platform/render.h"

namespace tv {

constexpr std::uint32_t kCitySeed = 20240611u;

// The minimap's bounds; the city fills them.
constexpr float kCityMinX = -476.5f, kCityMaxX = 140.5f;
constexpr float kCityMinZ = -215.0f, kCityMaxZ = 100.0f;

constexpr int kCitySpawnPoints = 300;
constexpr int kCitySmallSpawnPoints = 74;  // children 0..73: narrow lanes and parking bays
constexpr int kCityFinishPoints = 120;
constexpr int kCityMenuPoints = 11;

// Height of a spawn point above the road: vehicles are dropped onto their wheels from it.
constexpr float kSpawnHeight = 0.6f;

namespace cityplan {

// Road widths (m). A street is two 3.5 m lanes with a gutter either side; an avenue has two
// lanes each way; a narrow lane is one track driven one way, for small vehicles only.
constexpr float kStreetHalf = 4.0f;
constexpr float kAvenueHalf = 7.5f;
constexpr float kAlleyHalf = 2.0f;
constexpr float kStreetLaneOffset = 1.75f;
constexpr float kAvenueLaneOffset = 3.5f;  // centre of a direction's two lanes
constexpr float kPavement = 3.0f;
constexpr float kAvenuePavement = 4.0f;
// Parking bays cut into the pavement: one small vehicle each, islands between them.
constexpr float kBayDepth = 2.6f, kBayLength = 6.5f, kBayIsland = 1.2f;
constexpr int kBaysPerGroup = 5;
// A bay's spawn point: this far in from the road edge (m), turned out towards the lane
// (degrees).
constexpr float kBaySpawnIn = 1.1f, kBayPullOut = 8;
constexpr int kColumns = 9, kRows = 5;  // grid lines along z (columns) and along x (rows)
constexpr float kEdgeInset = 16;        // ring road centre from the city's edge
// Spawn spacing along a lane (m): a bus is 12.5 m long.
constexpr float kBigSpawnStep = 16, kJunctionClearance = 10;

struct Rect {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    float w() const { return x1 - x0; }
    float d() const { return z1 - z0; }
    float cx() const { return (x0 + x1) * 0.5f; }
    float cz() const { return (z0 + z1) * 0.5f; }
    bool valid() const { return w() > 0.05f && d() > 0.05f; }
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
    bool contains(float x, float z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
    Rect inset(float m) const { return {x0 + m, z0 + m, x1 - m, z1 - m}; }
    Rect grown(float m) const { return inset(-m); }
};

// The parts of r outside hole (at most four rectangles).
std::vector<Rect> subtract(const Rect& r, const Rect& hole);
// Distance in the ground plane from a point to a rectangle (0 inside).
float distanceToRect(const Rect& r, float x, float z);

struct GridLine {
    float pos = 0;
    bool avenue = false;
    float half() const { return avenue ? kAvenueHalf : kStreetHalf; }
    float pavement() const { return avenue ? kAvenuePavement : kPavement; }
};

enum class BlockKind { Buildings, Park, GasStation, Construction };
enum Side { kSouth = 0, kNorth = 1, kWest = 2, kEast = 3 };
// Outward unit normal of a block's side.
Vec3 sideNormal(int side);

struct Block {
    int i = 0, j = 0;
    Rect road;  // between the road edges around it
    BlockKind kind = BlockKind::Buildings;
    int alley = -1;               // index into alleys
    int bays = -1;                // side with a group of parking bays, or -1
    float bayStart = 0;           // along that side, from its low end (m)
    int park = 0;                 // park style: 1 has a fountain, the others a pool
    int forecourt = kSouth;       // gas station: the side its forecourt opens to
    std::array<float, 4> pave{};  // pavement width per side (a bays side includes them)
    Rect lot;                     // inside the pavement ring
};

// A block's parking bays, each reaching a metre into the road.
std::vector<Rect> bayRects(const Block& b);
// A bay as drawn: its metre into the road cut back to the road's edge.
Rect bayDrawnRect(const Block& b, const Rect& bay);

struct Alley {
    int block = -1;
    bool alongZ = true;  // runs along z, between the block's south and north streets
    float pos = 0;       // x of an alley along z, z of one along x
};

struct Segment {
    bool vertical = false;  // along z
    float at = 0;           // x of a vertical segment, z of a horizontal one
    float c0 = 0, c1 = 0;   // road-edge to road-edge along the segment
    bool avenue = false;
    bool narrow = false;
    int forward = -1, backward = -1;  // lane ids (+axis, -axis)
    float oneWay = 0;                 // +1 or -1 for a lane driven one way only
};

struct SpawnSpot {
    Vec3 pos;
    Vec3 dir;
};

// A street under repair: mud across the whole road.
struct RoadDirt {
    Rect r;
    bool vertical;
};

}  // namespace cityplan

struct CityPlan {
    std::vector<cityplan::GridLine> cols, rows;
    std::vector<cityplan::Block> blocks;  // [j * (kColumns - 1) + i]
    std::vector<cityplan::Alley> alleys;
    std::vector<cityplan::Segment> segments;
    std::vector<int> nodeAt;  // crossing nodes, [i * kRows + j]
    std::shared_ptr<RoadGraph> roads;
    std::vector<cityplan::RoadDirt> roadDirt;
    Vec3 downtown{0};
    // Candidate spots, before the draw: big ones along every street and avenue lane, small
    // ones in the parking bays, then along the narrow lanes; finish spots on the streets.
    std::vector<cityplan::SpawnSpot> bigSpots, smallSpots;
    std::vector<Vec3> finishSpots;
    // The places worth a menu view: the parks' middles, the gas station, the building site.
    std::vector<Vec3> menuPlaces;
    // The stream after planning: the geometry and the draws below go on from it.
    Random rng{0};
};

CityPlan planCity(std::uint32_t seed);

// The city's spawn points in order (small ones first, then big), shuffled with `rng`; fewer
// than asked is logged.
std::vector<cityplan::SpawnSpot> drawSpawnSpots(const CityPlan& plan, Random& rng);
// The finish points, shuffled with `rng`.
std::vector<Vec3> drawFinishSpots(const CityPlan& plan, Random& rng);

// Distance along dir from `from` to the first box (grown by radius), or reach.
float castAgainstBoxes(std::span<const Bounds> boxes, const Vec3& from, const Vec3& dir,
                       float radius, float reach);
// Highest box top under p (the ground is 0).
float topOfBoxesBelow(std::span<const Bounds> boxes, const Vec3& p);
// The menu camera's points, chosen where its view past them is open against `boxes` (the
// city's solids).
std::vector<Vec3> chooseMenuPoints(const CityPlan& plan, std::span<const Bounds> boxes);

}  // namespace tv
