#include "content/city.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "content/meshes.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"

namespace tv {

namespace {

// Road widths (m). A street is two 3.5 m lanes with a gutter either side; an avenue has two
// lanes each way; a narrow lane is one track driven one way, for small vehicles only.
constexpr float kStreetHalf = 4.0f;
constexpr float kAvenueHalf = 7.5f;
constexpr float kAlleyHalf = 2.0f;
constexpr float kStreetLaneOffset = 1.75f;
constexpr float kAvenueLaneOffset = 3.5f;  // centre of a direction's two lanes
constexpr float kPavement = 3.0f;
constexpr float kAvenuePavement = 4.0f;
constexpr float kKerb = 0.15f;  // pavements and block grounds stand this high
// Parking bays cut into the pavement: one small vehicle each, islands between them.
constexpr float kBayDepth = 2.6f, kBayLength = 6.5f, kBayIsland = 1.2f;
constexpr int kBaysPerGroup = 5;
// A bay's spawn point: this far in from the road edge (m), turned out towards the lane
// (degrees); the islands' bollards this far in (m), at their inner ends.
constexpr float kBaySpawnIn = 1.1f, kBayPullOut = 8, kBollardIn = kBayDepth - 0.3f;
// Posts, trunks and bollards are drawn and collide as prisms of this many sides.
constexpr int kPropSides = 8;
constexpr float kPropFriction = 0.1f, kPropBounce = 0.4f;
constexpr float kFloor = 3.2f;
constexpr int kColumns = 9, kRows = 5;  // grid lines along z (columns) and along x (rows)
constexpr float kEdgeInset = 16;        // ring road centre from the city's edge
constexpr float kTile = 40;             // merged meshes are cut into tiles this size
constexpr float kGroundMargin = 140;    // ground and scenery beyond the city's edge
constexpr float kGroundTile = 100;      // ground collider pieces (m)
constexpr float kSoilMargin = 2500;     // the drawn ground reaches this far beyond the edge
// Visual heights above the road; far views need real gaps against depth fighting.
constexpr float kGroundY = -0.05f, kMarkY = 0.035f;
// Spawn spacing along a lane (m): a bus is 12.5 m long.
constexpr float kBigSpawnStep = 16, kJunctionClearance = 10;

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

Color shade(const Color& c, float f) {
    return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a};
}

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
std::vector<Rect> subtract(const Rect& r, const Rect& hole) {
    if (!r.overlaps(hole)) return {r};
    std::vector<Rect> out;
    const Rect h{std::max(r.x0, hole.x0), std::max(r.z0, hole.z0), std::min(r.x1, hole.x1),
                 std::min(r.z1, hole.z1)};
    if (h.z0 > r.z0) out.push_back({r.x0, r.z0, r.x1, h.z0});
    if (h.z1 < r.z1) out.push_back({r.x0, h.z1, r.x1, r.z1});
    if (h.x0 > r.x0) out.push_back({r.x0, h.z0, h.x0, h.z1});
    if (h.x1 < r.x1) out.push_back({h.x1, h.z0, r.x1, h.z1});
    std::erase_if(out, [](const Rect& q) { return !q.valid(); });
    return out;
}

// Distance in the ground plane from a point to a rectangle (0 inside).
float distanceToRect(const Rect& r, float x, float z) {
    const float dx = std::max({r.x0 - x, 0.0f, x - r.x1});
    const float dz = std::max({r.z0 - z, 0.0f, z - r.z1});
    return std::sqrt(dx * dx + dz * dz);
}

struct GridLine {
    float pos = 0;
    bool avenue = false;
    float half() const { return avenue ? kAvenueHalf : kStreetHalf; }
    float pavement() const { return avenue ? kAvenuePavement : kPavement; }
};

enum class BlockKind { Buildings, Park, GasStation, Construction };
enum Side { kSouth = 0, kNorth = 1, kWest = 2, kEast = 3 };

struct Block {
    int i = 0, j = 0;
    Rect road;  // between the road edges around it
    BlockKind kind = BlockKind::Buildings;
    int alley = -1;               // index into alleys
    int bays = -1;                // side with a group of parking bays, or -1
    float bayStart = 0;           // along that side, from its low end (m)
    int park = 0;                 // park style: 1 has a fountain, the others a pool
    int forecourt = kSouth;       // gas station: the side its forecourt opens to
    std::array<float, 4> pave{};  // pavement width per side
};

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

// Merged static geometry, per material and tile.
struct Batches {
    enum Layer { Opaque = 0, Water = 1, Glow = 2, Collision = 3, Props = 4, kLayers = 5 };
    int cols = 0, rows = 0;
    float x0 = 0, z0 = 0;
    std::vector<MeshBuilder> tiles[kLayers];

    void init(float minX, float minZ, float maxX, float maxZ) {
        x0 = minX;
        z0 = minZ;
        cols = static_cast<int>(std::ceil((maxX - minX) / kTile));
        rows = static_cast<int>(std::ceil((maxZ - minZ) / kTile));
        MeshBuilder drawn;
        drawn.hideBottomsBelow = kKerb + 0.01f;
        for (int l = 0; l < kLayers; ++l)
            tiles[l].assign(static_cast<std::size_t>(cols * rows),
                            l == Collision || l == Props ? MeshBuilder{} : drawn);
    }
    MeshBuilder& at(Layer layer, float x, float z) {
        // One collision mesh for the whole city: the broadphase then has a single static
        // entry to test moving bodies against, where tiles (whose boxes overlap) cost more.
        if (layer == Collision || layer == Props) return tiles[layer][0];
        const int c = std::clamp(static_cast<int>((x - x0) / kTile), 0, cols - 1);
        const int r = std::clamp(static_cast<int>((z - z0) / kTile), 0, rows - 1);
        return tiles[layer][static_cast<std::size_t>(r * cols + c)];
    }
    MeshBuilder& at(Layer layer, const Vec3& p) { return at(layer, p.x, p.z); }
};

class CityBuilder {
  public:
    CityBuilder(Scene& scene, std::uint32_t seed) : scene_(scene), rng_(seed) {}

    City build(Transform* spawnHolder, Transform* finishHolder);

  private:
    // Planning.
    void planGrid();
    void planBlocks();
    void planRoads();
    void planRoadDirt();
    // Building.
    void buildRoadSurfaces();
    void buildBlock(Block& b);
    void buildBuildingsIn(const Rect& lot);
    void buildBuilding(const Rect& fp, int floors, const Color& col, bool pitched, bool tower);
    void buildPark(Block& b, const Rect& lot);
    void buildGasStation(Block& b, const Rect& lot);
    void buildConstruction(const Rect& lot);
    void buildStreetFurniture(Block& b);
    void buildBorder();
    void buildTree(const Vec3& base, float scale, bool collider, const Vec3& toRoad = Vec3(0),
                   float kerb = 0);
    void buildStreetLight(const Vec3& base, const Vec3& towardRoad, float kerb);
    void buildPool(const Rect& r);
    void buildFountain(const Vec3& c);
    void buildHole(const Vec3& c, const Vec3& along);
    void buildPipeShaft(const Vec3& c);
    void buildGasTank(const Vec3& c, bool alongX);
    void buildSpawns(Transform* holder);
    void buildFinishes(Transform* holder);
    void buildFinishMarker();
    void buildStatics(Transform* spawnHolder, Transform* finishHolder);
    void buildMenuPoints();
    void buildAmbience();
    void finishMeshes();

    // Helpers.
    void solid(const Vec3& lo, const Vec3& hi);
    // A round post's collider, the frustum drawn with the same radii and sides, in the
    // slippery props mesh; `below` reaches under the base into the ground.
    void prop(City::Prop::Kind kind, const Vec3& base, float r0, float r1, float h, float below,
              const Vec3& toRoad = Vec3(0), float kerb = 0);
    GameObject* hazard(const std::string& tag, const Vec3& pos, const Vec3& size, bool trigger,
                       float yaw = 0);
    void blockGround(const Rect& r, const Color& top);
    Vec3 sideNormal(int side) const;
    bool nearHazard(float x, float z, float clearance) const;
    // Distance along dir to the first static box (grown by radius), or reach.
    float castAgainstSolids(const Vec3& from, const Vec3& dir, float radius, float reach) const;
    // Highest static box top under p (the ground is 0).
    float topOfSolidsBelow(const Vec3& p) const;

    Scene& scene_;
    Random rng_;
    City city_;
    std::shared_ptr<RoadGraph> graph_ = std::make_shared<RoadGraph>();
    Batches batches_;
    GameObject* root_ = nullptr;
    GameObject* hazardRoot_ = nullptr;
    GameObject* nightRoot_ = nullptr;
    std::vector<GridLine> cols_, rows_;
    std::vector<Block> blocks_;
    std::vector<Alley> alleys_;
    std::vector<Segment> segments_;
    std::vector<int> nodeAt_;  // crossing nodes, [i * kRows + j]
    struct RoadDirt {
        Rect r;
        bool vertical;
    };
    std::vector<RoadDirt> roadDirt_;
    std::vector<Rect> hazardRects_;  // every hazard's footprint
    std::vector<Bounds> solids_;     // every static box collider
    std::vector<Bounds> occluders_;  // the houses' solid boxes, drawn exactly as they are
    std::vector<SpawnSpot> smallSpots_;
    std::vector<Vec3> menuCandidates_;
    Vec3 downtown_{0};
    float maxHeight_ = 0;
    int staticBoxes_ = 0;
};

// ---------------------------------------------------------------- planning

void CityBuilder::planGrid() {
    const float x0 = kCityMinX + kEdgeInset, x1 = kCityMaxX - kEdgeInset;
    const float z0 = kCityMinZ + kEdgeInset, z1 = kCityMaxZ - kEdgeInset;
    cols_.resize(kColumns);
    rows_.resize(kRows);
    for (int i = 0; i < kColumns; ++i) {
        const float t = static_cast<float>(i) / (kColumns - 1);
        float x = x0 + (x1 - x0) * t;
        if (i > 0 && i < kColumns - 1) x += rng_.Range(-7.0f, 7.0f);
        cols_[i].pos = x;
    }
    for (int j = 0; j < kRows; ++j) {
        const float t = static_cast<float>(j) / (kRows - 1);
        float z = z0 + (z1 - z0) * t;
        if (j > 0 && j < kRows - 1) z += rng_.Range(-6.0f, 6.0f);
        rows_[j].pos = z;
    }
    // Two avenues across x, one along it; never on the ring.
    const int a = rng_.Range(2, 4), b = rng_.Range(5, 7);
    cols_[a].avenue = cols_[b].avenue = true;
    const int r = rng_.Range(1, kRows - 1);
    rows_[r].avenue = true;
    downtown_ = Vec3(cols_[rng_.Range(0, 2) ? a : b].pos, 0, rows_[r].pos);
}

void CityBuilder::planBlocks() {
    for (int j = 0; j + 1 < kRows; ++j) {
        for (int i = 0; i + 1 < kColumns; ++i) {
            Block b;
            b.i = i;
            b.j = j;
            b.road = {cols_[i].pos + cols_[i].half(), rows_[j].pos + rows_[j].half(),
                      cols_[i + 1].pos - cols_[i + 1].half(),
                      rows_[j + 1].pos - rows_[j + 1].half()};
            b.pave[kSouth] = rows_[j].pavement();
            b.pave[kNorth] = rows_[j + 1].pavement();
            b.pave[kWest] = cols_[i].pavement();
            b.pave[kEast] = cols_[i + 1].pavement();
            blocks_.push_back(b);
        }
    }
    const int n = static_cast<int>(blocks_.size());
    auto blockAt = [&](int i, int j) -> Block& { return blocks_[j * (kColumns - 1) + i]; };
    auto freeBlock = [&](int i, int j) { return blockAt(i, j).kind == BlockKind::Buildings; };

    // The gas station faces the avenue along x, away from the ring.
    {
        int avRow = 1;
        for (int j = 0; j < kRows; ++j)
            if (rows_[j].avenue) avRow = j;
        const int i = rng_.Range(1, kColumns - 2);
        const bool above = rng_.Range(0, 2) == 1;
        const int j = above ? avRow : avRow - 1;
        Block& g = blockAt(i, j);
        g.kind = BlockKind::GasStation;
        g.forecourt = above ? kSouth : kNorth;
    }
    // Parks spread over the city, then the construction site.
    for (int k = 0; k < 3; ++k) {
        for (int tries = 0; tries < 50; ++tries) {
            const int i = rng_.Range(k * 3, std::min(k * 3 + 3, kColumns - 1));
            const int j = rng_.Range(0, kRows - 1);
            if (!freeBlock(i, j)) continue;
            Block& p = blockAt(i, j);
            p.kind = BlockKind::Park;
            p.park = k;
            break;
        }
    }
    for (int tries = 0; tries < 50; ++tries) {
        const int i = rng_.Range(0, kColumns - 1), j = rng_.Range(0, kRows - 1);
        if (!freeBlock(i, j)) continue;
        blockAt(i, j).kind = BlockKind::Construction;
        break;
    }
    // Narrow lanes through some building blocks, mouths on the two long sides' streets.
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
    for (int k = n - 1; k > 0; --k) std::swap(order[k], order[rng_.Range(0, k + 1)]);
    int alleys = 0;
    for (int k : order) {
        Block& b = blocks_[static_cast<std::size_t>(k)];
        if (b.kind != BlockKind::Buildings || alleys >= 9) continue;
        Alley a;
        a.block = k;
        a.alongZ = rng_.Range(0, 2) == 0;
        // Two lanes opening onto the same street from facing blocks would share a mouth.
        bool clash = false;
        for (const Alley& o : alleys_) {
            const Block& ob = blocks_[static_cast<std::size_t>(o.block)];
            if (o.alongZ != a.alongZ) continue;
            if (a.alongZ && ob.i == b.i && std::abs(ob.j - b.j) == 1) clash = true;
            if (!a.alongZ && ob.j == b.j && std::abs(ob.i - b.i) == 1) clash = true;
        }
        if (clash) continue;
        const float mid = a.alongZ ? b.road.cx() : b.road.cz();
        a.pos = mid + rng_.Range(-6.0f, 6.0f);
        b.alley = static_cast<int>(alleys_.size());
        alleys_.push_back(a);
        ++alleys;
    }
    // Parking bays along one side of other building blocks.
    int bayGroups = 0;
    for (int k : order) {
        Block& b = blocks_[static_cast<std::size_t>(k)];
        if (b.kind != BlockKind::Buildings || b.alley >= 0 || bayGroups >= 12) continue;
        const int side = rng_.Range(0, 4);
        const float len = side < 2 ? b.road.w() : b.road.d();
        const float group = kBaysPerGroup * kBayLength + (kBaysPerGroup + 1) * kBayIsland;
        const float margin = b.pave[side < 2 ? kWest : kSouth] + 4;
        if (len < group + 2 * margin) continue;
        // Not across the street from a narrow lane's mouth: that is a junction.
        const float lo = side < 2 ? b.road.x0 : b.road.z0;
        const int ni = side == kWest ? b.i - 1 : side == kEast ? b.i + 1 : b.i;
        const int nj = side == kSouth ? b.j - 1 : side == kNorth ? b.j + 1 : b.j;
        std::vector<float> mouths;
        for (const Alley& a : alleys_) {
            const Block& ob = blocks_[static_cast<std::size_t>(a.block)];
            if (ob.i == ni && ob.j == nj && a.alongZ == (side < 2)) mouths.push_back(a.pos - lo);
        }
        for (int tries = 0; tries < 6; ++tries) {
            const float start = margin + rng_.Range(0.0f, len - group - 2 * margin);
            bool clear = true;
            for (float m : mouths)
                if (m > start - kAlleyHalf - 10 && m < start + group + kAlleyHalf + 10)
                    clear = false;
            if (!clear) continue;
            b.bays = side;
            b.bayStart = start;
            ++bayGroups;
            break;
        }
    }
}

void CityBuilder::planRoads() {
    RoadGraph& g = *graph_;
    nodeAt_.assign(static_cast<std::size_t>(kColumns * kRows), -1);
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j)
            nodeAt_[static_cast<std::size_t>(i * kRows + j)] =
                g.addNode(Vec3(cols_[i].pos, 0, rows_[j].pos));

    // Stops along each line: (coordinate, node, half-width of the road it crosses there).
    struct Stop {
        float c;
        int node;
        float half;
    };
    std::vector<std::vector<Stop>> colStops(kColumns), rowStops(kRows);
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const int node = nodeAt_[static_cast<std::size_t>(i * kRows + j)];
            colStops[i].push_back({rows_[j].pos, node, rows_[j].half()});
            rowStops[j].push_back({cols_[i].pos, node, cols_[i].half()});
        }
    struct AlleyEnds {
        int a, b;
    };
    std::vector<AlleyEnds> alleyNodes;
    for (const Alley& a : alleys_) {
        const Block& b = blocks_[static_cast<std::size_t>(a.block)];
        if (a.alongZ) {
            const int na = g.addNode(Vec3(a.pos, 0, rows_[b.j].pos));
            const int nb = g.addNode(Vec3(a.pos, 0, rows_[b.j + 1].pos));
            rowStops[b.j].push_back({a.pos, na, kAlleyHalf});
            rowStops[b.j + 1].push_back({a.pos, nb, kAlleyHalf});
            alleyNodes.push_back({na, nb});
        } else {
            const int na = g.addNode(Vec3(cols_[b.i].pos, 0, a.pos));
            const int nb = g.addNode(Vec3(cols_[b.i + 1].pos, 0, a.pos));
            colStops[b.i].push_back({a.pos, na, kAlleyHalf});
            colStops[b.i + 1].push_back({a.pos, nb, kAlleyHalf});
            alleyNodes.push_back({na, nb});
        }
    }

    auto addRoad = [&](bool vertical, const GridLine& line, std::vector<Stop>& stops) {
        std::sort(stops.begin(), stops.end(),
                  [](const Stop& x, const Stop& y) { return x.c < y.c; });
        const float off = line.avenue ? kAvenueLaneOffset : kStreetLaneOffset;
        const float halfWidth = line.avenue ? 3.5f : 1.75f;
        const auto kind = line.avenue ? RoadGraph::LaneKind::Avenue : RoadGraph::LaneKind::Street;
        for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
            Segment s;
            s.vertical = vertical;
            s.at = line.pos;
            s.c0 = stops[k].c + stops[k].half;
            s.c1 = stops[k + 1].c - stops[k + 1].half;
            s.avenue = line.avenue;
            auto pt = [&](float c, float lateral) {
                // Right of +z is +x; right of +x is -z.
                return vertical ? Vec3(line.pos + lateral, 0, c) : Vec3(c, 0, line.pos - lateral);
            };
            s.forward = g.addLane(stops[k].node, stops[k + 1].node, {pt(s.c0, off), pt(s.c1, off)},
                                  kind, halfWidth);
            s.backward = g.addLane(stops[k + 1].node, stops[k].node,
                                   {pt(s.c1, -off), pt(s.c0, -off)}, kind, halfWidth);
            g.pairLanes(s.forward, s.backward);
            segments_.push_back(s);
        }
    };
    for (int i = 0; i < kColumns; ++i) addRoad(true, cols_[i], colStops[i]);
    for (int j = 0; j < kRows; ++j) addRoad(false, rows_[j], rowStops[j]);

    for (std::size_t k = 0; k < alleys_.size(); ++k) {
        const Alley& a = alleys_[k];
        const Block& b = blocks_[static_cast<std::size_t>(a.block)];
        Segment s;
        s.vertical = a.alongZ;
        s.at = a.pos;
        s.narrow = true;
        s.c0 = a.alongZ ? b.road.z0 : b.road.x0;
        s.c1 = a.alongZ ? b.road.z1 : b.road.x1;
        auto pt = [&](float c) { return a.alongZ ? Vec3(a.pos, 0, c) : Vec3(c, 0, a.pos); };
        // One track: driven one way only, alternately, so nobody meets head-on in it.
        s.oneWay = k % 2 ? -1.0f : 1.0f;
        if (s.oneWay > 0)
            s.forward = g.addLane(alleyNodes[k].a, alleyNodes[k].b, {pt(s.c0), pt(s.c1)},
                                  RoadGraph::LaneKind::Narrow, kAlleyHalf);
        else
            s.backward = g.addLane(alleyNodes[k].b, alleyNodes[k].a, {pt(s.c1), pt(s.c0)},
                                   RoadGraph::LaneKind::Narrow, kAlleyHalf);
        segments_.push_back(s);
    }
}

void CityBuilder::planRoadDirt() {
    // A few streets under repair: mud across the whole road.
    std::vector<int> streets;
    for (int k = 0; k < static_cast<int>(segments_.size()); ++k) {
        const Segment& s = segments_[k];
        if (!s.narrow && !s.avenue && s.c1 - s.c0 > 50) streets.push_back(k);
    }
    for (int n = 0; n < 4 && !streets.empty(); ++n) {
        const int pick = rng_.Range(0, static_cast<int>(streets.size()));
        const Segment& s = segments_[streets[pick]];
        streets.erase(streets.begin() + pick);
        const float c = (s.c0 + s.c1) * 0.5f + rng_.Range(-8.0f, 8.0f);
        const float len = rng_.Range(8.0f, 12.0f);
        const Rect r = s.vertical
                           ? Rect{s.at - kStreetHalf, c - len / 2, s.at + kStreetHalf, c + len / 2}
                           : Rect{c - len / 2, s.at - kStreetHalf, c + len / 2, s.at + kStreetHalf};
        roadDirt_.push_back({r, s.vertical});
    }
}

// ---------------------------------------------------------------- helpers

Vec3 CityBuilder::sideNormal(int side) const {
    switch (side) {
        case kSouth:
            return {0, 0, -1};
        case kNorth:
            return {0, 0, 1};
        case kWest:
            return {-1, 0, 0};
        default:
            return {1, 0, 0};
    }
}

void CityBuilder::solid(const Vec3& lo, const Vec3& hi) {
    // Merged into one triangle mesh: a thousand separate boxes cost every moving body a
    // broadphase walk through all of them each step.
    batches_.at(Batches::Collision, (lo.x + hi.x) * 0.5f, (lo.z + hi.z) * 0.5f)
        .boxMinMax(lo, hi, Color::white());
    solids_.push_back({lo, hi});
    ++staticBoxes_;
}

void CityBuilder::prop(City::Prop::Kind kind, const Vec3& base, float r0, float r1, float h,
                       float below, const Vec3& toRoad, float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Props, base);
    const float slope = (r1 - r0) / h;
    mb.cylinder(glm::translate(Mat4(1), base - Vec3(0, below, 0)), r0 - slope * below, r1,
                h + below, kPropSides, Color::white());
    const float r = std::max(r0, r1);
    solids_.push_back({base - Vec3(r, below, r), base + Vec3(r, h, r)});
    city_.props.push_back({kind, base, r0, r1, h, toRoad, kerb});
}

float CityBuilder::castAgainstSolids(const Vec3& from, const Vec3& dir, float radius,
                                     float reach) const {
    float best = reach;
    for (const Bounds& b : solids_) {
        // Slabs of the box grown by the radius: near enough to a swept sphere here.
        float t0 = 0, t1 = best;
        bool miss = false;
        for (int k = 0; k < 3 && !miss; ++k) {
            const float lo = b.min[k] - radius, hi = b.max[k] + radius;
            if (std::fabs(dir[k]) < 1e-6f) {
                miss = from[k] < lo || from[k] > hi;
                continue;
            }
            float a = (lo - from[k]) / dir[k], c = (hi - from[k]) / dir[k];
            if (a > c) std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
            miss = t0 > t1;
        }
        if (!miss) best = std::min(best, t0);
    }
    return best;
}

float CityBuilder::topOfSolidsBelow(const Vec3& p) const {
    float top = 0;
    for (const Bounds& b : solids_)
        if (p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z && b.max.y <= p.y)
            top = std::max(top, b.max.y);
    return top;
}

GameObject* CityBuilder::hazard(const std::string& tag, const Vec3& pos, const Vec3& size,
                                bool trigger, float yaw) {
    auto& list = city_.hazards[tag];
    GameObject* go =
        scene_.CreateGameObject(tag + " " + std::to_string(list.size()), &hazardRoot_->transform());
    go->setTag(tag);
    go->transform().setPosition(pos);
    go->transform().setRotation(quatFromEuler(Vec3(0, yaw, 0)));
    auto* bc = go->AddComponent<BoxCollider>();
    bc->setIsTrigger(trigger);
    bc->setSize(size);
    bc->setCenter(Vec3(0, size.y * 0.5f, 0));
    list.push_back(go);
    const float hx = size.x * 0.5f, hz = size.z * 0.5f;
    const bool turned = std::fmod(std::fabs(yaw) + 45.0f, 180.0f) > 90.0f;
    hazardRects_.push_back(turned ? Rect{pos.x - hz, pos.z - hx, pos.x + hz, pos.z + hx}
                                  : Rect{pos.x - hx, pos.z - hz, pos.x + hx, pos.z + hz});
    return go;
}

bool CityBuilder::nearHazard(float x, float z, float clearance) const {
    for (const Rect& r : hazardRects_)
        if (distanceToRect(r, x, z) < clearance) return true;
    return false;
}

// A raised block ground (pavement height) with its collider; the top drawn in `top`.
void CityBuilder::blockGround(const Rect& r, const Color& top) {
    solid(Vec3(r.x0, -0.2f, r.z0), Vec3(r.x1, kKerb, r.z1));
    MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
    mb.boxMinMax(Vec3(r.x0, -0.05f, r.z0), Vec3(r.x1, kKerb, r.z1), top);
}

// ---------------------------------------------------------------- roads

void CityBuilder::buildRoadSurfaces() {
    // Junction squares.
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const float hx = cols_[i].half(), hz = rows_[j].half();
            const Vec3 c(cols_[i].pos, 0, rows_[j].pos);
            batches_.at(Batches::Opaque, c).flat(c, 2 * hx, 2 * hz, kJunctionAsphalt);
            // Zebra crossings on every arm that exists.
            const bool arms[4] = {j > 0, j<kRows - 1, i> 0, i < kColumns - 1};
            for (int side = 0; side < 4; ++side) {
                if (!arms[side]) continue;
                const bool alongZ = side < 2;  // the arm runs along z
                const float width = alongZ ? 2 * hx : 2 * hz;
                const float sgn = (side == kSouth || side == kWest) ? -1.0f : 1.0f;
                const float start = (alongZ ? hz : hx) + 0.6f;
                MeshBuilder& mb = batches_.at(Batches::Opaque, c);
                for (float u = -width / 2 + 0.5f; u <= width / 2 - 0.5f; u += 1.2f) {
                    const Vec3 p = alongZ ? Vec3(c.x + u, kMarkY, c.z + sgn * (start + 1.5f))
                                          : Vec3(c.x + sgn * (start + 1.5f), kMarkY, c.z + u);
                    mb.flat(p, alongZ ? 0.6f : 3.0f, alongZ ? 3.0f : 0.6f, kMarking);
                }
                // Stop line across the incoming half.
                const float stopAt = start + 3.5f;
                const float lateral = alongZ ? hx : hz;
                const Vec3 sl = alongZ ? Vec3(c.x - sgn * lateral / 2, kMarkY, c.z + sgn * stopAt)
                                       : Vec3(c.x + sgn * stopAt, kMarkY, c.z + sgn * lateral / 2);
                mb.flat(sl, alongZ ? lateral - 0.6f : 0.4f, alongZ ? 0.4f : lateral - 0.6f,
                        kMarking);
            }
        }
    for (const Segment& s : segments_) {
        const float half = s.narrow ? kAlleyHalf : (s.avenue ? kAvenueHalf : kStreetHalf);
        const float len = s.c1 - s.c0;
        const float mid = (s.c0 + s.c1) * 0.5f;
        const Vec3 c = s.vertical ? Vec3(s.at, 0, mid) : Vec3(mid, 0, s.at);
        MeshBuilder& mb = batches_.at(Batches::Opaque, c);
        mb.flat(c, s.vertical ? 2 * half : len, s.vertical ? len : 2 * half,
                s.narrow ? kAlleyAsphalt : kAsphalt);
        if (s.narrow) continue;
        auto at = [&](float along, float lateral, float y) {
            return s.vertical ? Vec3(s.at + lateral, y, along) : Vec3(along, y, s.at + lateral);
        };
        auto mark = [&](float along, float lateral, float l, float w, const Color& col) {
            const Vec3 p = at(along, lateral, kMarkY);
            batches_.at(Batches::Opaque, p).flat(p, s.vertical ? w : l, s.vertical ? l : w, col);
        };
        if (s.avenue) {
            // Double yellow in the middle, dashes between the two lanes of each way.
            mark(mid, -0.2f, len - 1, 0.15f, kYellowLine);
            mark(mid, 0.2f, len - 1, 0.15f, kYellowLine);
            for (float u = s.c0 + 6; u < s.c1 - 6; u += 9) {
                mark(u + 1.5f, kAvenueLaneOffset, 3, 0.15f, kMarking);
                mark(u + 1.5f, -kAvenueLaneOffset, 3, 0.15f, kMarking);
            }
            mark(mid, kAvenueHalf - 0.6f, len - 1, 0.12f, kMarking);
            mark(mid, -kAvenueHalf + 0.6f, len - 1, 0.12f, kMarking);
        } else {
            for (float u = s.c0 + 6; u < s.c1 - 6; u += 8) mark(u + 1.5f, 0, 3, 0.15f, kMarking);
            mark(mid, kStreetHalf - 0.45f, len - 1, 0.12f, kMarking);
            mark(mid, -kStreetHalf + 0.45f, len - 1, 0.12f, kMarking);
        }
    }
    // Alley mouths cross the street: fill the gap the two lanes leave there.
    for (const Alley& a : alleys_) {
        const Block& b = blocks_[static_cast<std::size_t>(a.block)];
        for (int end = 0; end < 2; ++end) {
            const GridLine& line = a.alongZ ? rows_[b.j + end] : cols_[b.i + end];
            const Vec3 c = a.alongZ ? Vec3(a.pos, 0, line.pos) : Vec3(line.pos, 0, a.pos);
            batches_.at(Batches::Opaque, c)
                .flat(c, a.alongZ ? 2 * kAlleyHalf : 2 * line.half(),
                      a.alongZ ? 2 * line.half() : 2 * kAlleyHalf, kAsphalt);
        }
    }
    // Mud across the streets under repair: a flat piece the wheels find as ground.
    for (const RoadDirt& dirt : roadDirt_) {
        const Rect& r = dirt.r;
        hazard("slow trap", Vec3(r.cx(), -0.1f, r.cz()), Vec3(r.w(), 0.14f, r.d()), false);
        MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
        mb.flat(Vec3(r.cx(), 0.045f, r.cz()), r.w(), r.d(), kDirt);
        for (int k = 0; k < 5; ++k) {
            const float x = rng_.Range(r.x0 + 1, r.x1 - 1), z = rng_.Range(r.z0 + 1, r.z1 - 1);
            mb.flat(Vec3(x, 0.05f, z), rng_.Range(0.8f, 2.0f), rng_.Range(0.8f, 2.0f),
                    shade(kDirt, 0.75f), rng_.Range(0.0f, 90.0f));
        }
        // Cones at the four corners, just on the pavement.
        for (int e = 0; e < 2; ++e) {
            for (int sgn = -1; sgn <= 1; sgn += 2) {
                const Vec3 p =
                    dirt.vertical ? Vec3(r.cx() + sgn * (r.w() / 2 + 0.5f), kKerb, e ? r.z1 : r.z0)
                                  : Vec3(e ? r.x1 : r.x0, kKerb, r.cz() + sgn * (r.d() / 2 + 0.5f));
                batches_.at(Batches::Opaque, p)
                    .cylinder(glm::translate(Mat4(1), p), 0.25f, 0.02f, 0.75f, 6,
                              Color(0.95f, 0.45f, 0.1f));
            }
        }
    }
}

// ---------------------------------------------------------------- blocks

void CityBuilder::buildBlock(Block& b) {
    const Rect& R = b.road;
    // Pieces of the block at pavement height: the whole block less the alley, the bays and
    // the gas station's forecourt.
    std::vector<Rect> holes;
    Rect alleyRect{};
    if (b.alley >= 0) {
        const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
        alleyRect = a.alongZ ? Rect{a.pos - kAlleyHalf, R.z0 - 1, a.pos + kAlleyHalf, R.z1 + 1}
                             : Rect{R.x0 - 1, a.pos - kAlleyHalf, R.x1 + 1, a.pos + kAlleyHalf};
        holes.push_back(alleyRect);
    }
    std::vector<Rect> bays;
    if (b.bays >= 0) {
        const int side = b.bays;
        const bool alongX = side < 2;
        float u = (alongX ? R.x0 : R.z0) + b.bayStart + kBayIsland;
        for (int k = 0; k < kBaysPerGroup; ++k, u += kBayLength + kBayIsland) {
            Rect bay;
            if (side == kSouth) bay = {u, R.z0 - 1, u + kBayLength, R.z0 + kBayDepth};
            if (side == kNorth) bay = {u, R.z1 - kBayDepth, u + kBayLength, R.z1 + 1};
            if (side == kWest) bay = {R.x0 - 1, u, R.x0 + kBayDepth, u + kBayLength};
            if (side == kEast) bay = {R.x1 - kBayDepth, u, R.x1 + 1, u + kBayLength};
            bays.push_back(bay);
            holes.push_back(bay);
        }
        b.pave[side] += kBayDepth;
    }
    Rect forecourt{};
    if (b.kind == BlockKind::GasStation) {
        const float depth = 26;
        forecourt = b.forecourt == kSouth ? Rect{R.x0 + 7, R.z0 - 1, R.x1 - 7, R.z0 + depth}
                                          : Rect{R.x0 + 7, R.z1 - depth, R.x1 - 7, R.z1 + 1};
        holes.push_back(forecourt);
    }
    std::vector<Rect> pieces{R};
    for (const Rect& h : holes) {
        std::vector<Rect> next;
        for (const Rect& p : pieces)
            for (const Rect& q : subtract(p, h)) next.push_back(q);
        pieces = std::move(next);
    }
    for (const Rect& p : pieces) blockGround(p, kPavementCol);

    // Ground of the bays and the forecourt, at road level.
    for (const Rect& bay : bays) {
        Rect vis = bay;
        if (b.bays == kSouth) vis.z0 = R.z0;
        if (b.bays == kNorth) vis.z1 = R.z1;
        if (b.bays == kWest) vis.x0 = R.x0;
        if (b.bays == kEast) vis.x1 = R.x1;
        MeshBuilder& mb = batches_.at(Batches::Opaque, vis.cx(), vis.cz());
        mb.flat(Vec3(vis.cx(), 0.0f, vis.cz()), vis.w(), vis.d(), kAsphalt);
        // Facing along the lane next to this kerb (right-hand traffic), a little turned out
        // towards it and nearer the road than the back of the bay: Up alone pulls out, clear
        // of the islands' bollards.
        const Vec3 out = sideNormal(b.bays);
        const Vec3 along = glm::cross(-out, Vec3(0, 1, 0));
        const float turn = kBayPullOut * kDeg2Rad;
        const Vec3 dir = along * std::cos(turn) + out * std::sin(turn);
        const float edge = b.bays == kSouth   ? R.z0
                           : b.bays == kNorth ? R.z1
                           : b.bays == kWest  ? R.x0
                                              : R.x1;
        Vec3 at(vis.cx(), kSpawnHeight, vis.cz());
        if (b.bays < 2)
            at.z = edge - out.z * kBaySpawnIn;
        else
            at.x = edge - out.x * kBaySpawnIn;
        smallSpots_.push_back({at, dir});
    }
    if (b.bays >= 0) {
        // Bollards on the islands between bays keep the spots car-sized; they stand at the
        // islands' inner ends, out of the way of a car pulling out along the kerb.
        for (std::size_t k = 0; k <= bays.size(); ++k) {
            const Rect& ref = bays[std::min(k, bays.size() - 1)];
            const bool alongX = b.bays < 2;
            const float u = k < bays.size() ? (alongX ? ref.x0 : ref.z0) - kBayIsland / 2
                                            : (alongX ? ref.x1 : ref.z1) + kBayIsland / 2;
            const float edge = b.bays == kSouth   ? R.z0
                               : b.bays == kNorth ? R.z1
                               : b.bays == kWest  ? R.x0
                                                  : R.x1;
            const float v =
                edge - (b.bays == kSouth || b.bays == kWest ? -1.0f : 1.0f) * kBollardIn;
            const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
            prop(City::Prop::Kind::Bollard, p, 0.13f, 0.11f, 0.9f, kKerb, sideNormal(b.bays),
                 kBollardIn);
            batches_.at(Batches::Opaque, p)
                .cylinder(glm::translate(Mat4(1), p), 0.13f, 0.11f, 0.9f, kPropSides,
                          Color(0.3f, 0.3f, 0.32f));
        }
    }

    // Lot: inside the pavement ring.
    const Rect lot{R.x0 + b.pave[kWest], R.z0 + b.pave[kSouth], R.x1 - b.pave[kEast],
                   R.z1 - b.pave[kNorth]};
    switch (b.kind) {
        case BlockKind::Park:
            buildPark(b, lot);
            break;
        case BlockKind::GasStation:
            buildGasStation(b, lot);
            break;
        case BlockKind::Construction:
            buildConstruction(lot);
            break;
        case BlockKind::Buildings: {
            if (b.alley >= 0) {
                const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                const float gap = kAlleyHalf + 0.6f;
                Rect l1 = lot, l2 = lot;
                if (a.alongZ) {
                    l1.x1 = a.pos - gap;
                    l2.x0 = a.pos + gap;
                } else {
                    l1.z1 = a.pos - gap;
                    l2.z0 = a.pos + gap;
                }
                if (l1.valid()) buildBuildingsIn(l1);
                if (l2.valid()) buildBuildingsIn(l2);
            } else {
                buildBuildingsIn(lot);
            }
            break;
        }
    }
    buildStreetFurniture(b);
}

void CityBuilder::buildBuildingsIn(const Rect& lot) {
    // Cut the lot into building plots, each at most ~26 m wide, then build on the plots
    // that touch the lot's edge; inner plots stay open as yards.
    std::vector<Rect> plots{lot};
    for (int guard = 0; guard < 64; ++guard) {
        bool split = false;
        std::vector<Rect> next;
        for (const Rect& p : plots) {
            const bool wide = p.w() >= p.d();
            const float len = wide ? p.w() : p.d();
            if (len > 26) {
                const float t = rng_.Range(0.38f, 0.62f);
                Rect a = p, c = p;
                if (wide) {
                    a.x1 = c.x0 = p.x0 + p.w() * t;
                } else {
                    a.z1 = c.z0 = p.z0 + p.d() * t;
                }
                next.push_back(a);
                next.push_back(c);
                split = true;
            } else {
                next.push_back(p);
            }
        }
        plots = std::move(next);
        if (!split) break;
    }
    const float dist = glm::length(Vec3(lot.cx(), 0, lot.cz()) - downtown_);
    for (const Rect& p : plots) {
        const bool edge = p.x0 <= lot.x0 + 0.01f || p.x1 >= lot.x1 - 0.01f ||
                          p.z0 <= lot.z0 + 0.01f || p.z1 >= lot.z1 - 0.01f;
        if (!edge) {
            // A yard: a tree or two on paving.
            MeshBuilder& mb = batches_.at(Batches::Opaque, p.cx(), p.cz());
            mb.flat(Vec3(p.cx(), kKerb + 0.02f, p.cz()), p.w(), p.d(), kLotCol);
            if (p.w() > 6 && p.d() > 6) buildTree(Vec3(p.cx(), kKerb, p.cz()), 0.9f, true);
            continue;
        }
        Rect fp = p;
        fp.x0 += rng_.Range(0.4f, 1.4f);
        fp.x1 -= rng_.Range(0.4f, 1.4f);
        fp.z0 += rng_.Range(0.4f, 1.4f);
        fp.z1 -= rng_.Range(0.4f, 1.4f);
        if (fp.w() < 5 || fp.d() < 5) continue;
        // Taller towards the centre of town.
        int floors;
        if (dist < 120)
            floors = rng_.Range(6, 17);
        else if (dist < 240)
            floors = rng_.Range(3, 9);
        else
            floors = rng_.Range(2, 5);
        if (rng_.value() < 0.12f) floors = std::max(2, floors / 2);
        const Color col =
            kFacades[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(kFacades.size())))];
        const bool pitched = floors <= 3 && rng_.value() < 0.6f;
        const bool tower = floors >= 8 && rng_.value() < 0.45f && fp.w() > 12 && fp.d() > 12;
        buildBuilding(fp, floors, col, pitched, tower);
    }
}

void CityBuilder::buildBuilding(const Rect& fp, int floors, const Color& col, bool pitched,
                                bool tower) {
    const float h = 1.0f + floors * kFloor;
    MeshBuilder& mb = batches_.at(Batches::Opaque, fp.cx(), fp.cz());
    MeshBuilder& glow = batches_.at(Batches::Glow, fp.cx(), fp.cz());
    mb.boxMinMax(Vec3(fp.x0, 0.05f, fp.z0), Vec3(fp.x1, h, fp.z1), col);
    occluders_.push_back({Vec3(fp.x0, 0.05f, fp.z0), Vec3(fp.x1, h, fp.z1)});
    solid(Vec3(fp.x0, 0, fp.z0), Vec3(fp.x1, h, fp.z1));
    maxHeight_ = std::max(maxHeight_, h);

    // Window bands, floor by floor, broken by piers; some lit at night.
    auto facade = [&](const Vec3& a, const Vec3& along, float len, const Vec3& out, float top,
                      float base, int nfloors) {
        const int parts = std::max(1, static_cast<int>(std::lround((len - 1.6f) / 7.0f)));
        const float gap = 0.9f;
        const float pw = (len - 1.6f - (parts - 1) * gap) / parts;
        if (pw < 1.0f) return;
        for (int f = 0; f < nfloors; ++f) {
            const float y0 = base + 1.0f + f * kFloor + (f == 0 ? -0.3f : 0.0f);
            const float y1 = y0 + (f == 0 ? 2.0f : 1.45f);
            if (y1 > top - 0.4f) break;
            for (int k = 0; k < parts; ++k) {
                const float u0 = 0.8f + k * (pw + gap);
                const Vec3 p0 = a + along * u0 + out * 0.04f,
                           p1 = a + along * (u0 + pw) + out * 0.04f;
                const Color g = shade(kGlass, 0.9f + 0.2f * rng_.value());
                mb.quad(p0 + Vec3(0, y0, 0), p1 + Vec3(0, y0, 0), p1 + Vec3(0, y1, 0),
                        p0 + Vec3(0, y1, 0), out, g);
                if (rng_.value() < 0.38f) {
                    const Vec3 q0 = p0 + out * 0.04f, q1 = p1 + out * 0.04f;
                    glow.quad(q0 + Vec3(0, y0, 0), q1 + Vec3(0, y0, 0), q1 + Vec3(0, y1, 0),
                              q0 + Vec3(0, y1, 0), out,
                              shade(kLitWindow, 0.75f + 0.25f * rng_.value()));
                }
            }
        }
    };
    auto facades = [&](const Rect& r, float top, float base, int nfloors) {
        facade(Vec3(r.x0, 0, r.z0), Vec3(1, 0, 0), r.w(), Vec3(0, 0, -1), top, base, nfloors);
        facade(Vec3(r.x1, 0, r.z1), Vec3(-1, 0, 0), r.w(), Vec3(0, 0, 1), top, base, nfloors);
        facade(Vec3(r.x0, 0, r.z1), Vec3(0, 0, -1), r.d(), Vec3(-1, 0, 0), top, base, nfloors);
        facade(Vec3(r.x1, 0, r.z0), Vec3(0, 0, 1), r.d(), Vec3(1, 0, 0), top, base, nfloors);
    };
    facades(fp, h, 0.0f, floors);

    const Color roof = shade(col, 0.72f);
    if (pitched) {
        const bool ridgeZ = fp.d() >= fp.w();
        const float span = ridgeZ ? fp.w() : fp.d();
        const Color tile = kRoofTiles[static_cast<std::size_t>(rng_.Range(0, 3))];
        mb.wedge(placeYaw(Vec3(fp.cx(), h, fp.cz()), ridgeZ ? 0.0f : 90.0f),
                 Vec3(span + 0.6f, std::min(4.0f, span * 0.35f), (ridgeZ ? fp.d() : fp.w()) + 0.6f),
                 tile);
        return;
    }
    // Flat roof: a parapet cap and some plant on top.
    mb.boxMinMax(Vec3(fp.x0 - 0.15f, h, fp.z0 - 0.15f),
                 Vec3(fp.x1 + 0.15f, h + 0.5f, fp.z1 + 0.15f), roof);
    float top = h + 0.5f;
    if (tower) {
        const float mx = fp.w() * rng_.Range(0.15f, 0.25f), mz = fp.d() * rng_.Range(0.15f, 0.25f);
        const Rect t{fp.x0 + mx, fp.z0 + mz, fp.x1 - mx, fp.z1 - mz};
        const int extra = rng_.Range(3, 10);
        const float th = extra * kFloor;
        const Color tc = shade(col, 1.06f);
        mb.boxMinMax(Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1), tc);
        occluders_.push_back({Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1)});
        solid(Vec3(t.x0, top, t.z0), Vec3(t.x1, top + th, t.z1));
        facades(t, top + th, top - 1.0f, extra);
        top += th;
        mb.boxMinMax(Vec3(t.x0 - 0.1f, top, t.z0 - 0.1f),
                     Vec3(t.x1 + 0.1f, top + 0.4f, t.z1 + 0.1f), roof);
        maxHeight_ = std::max(maxHeight_, top + 0.4f);
        if (rng_.value() < 0.5f) {
            // An antenna.
            mb.cylinder(glm::translate(Mat4(1), Vec3(t.cx(), top + 0.4f, t.cz())), 0.15f, 0.05f,
                        rng_.Range(4.0f, 9.0f), 5, Color(0.7f, 0.7f, 0.72f));
        }
        return;
    }
    const int units = rng_.Range(0, 3);
    for (int k = 0; k < units; ++k) {
        const float sx = rng_.Range(1.5f, 3.5f), sz = rng_.Range(1.5f, 3.0f);
        if (fp.w() < sx + 2 || fp.d() < sz + 2) break;
        const float x = rng_.Range(fp.x0 + 1 + sx / 2, fp.x1 - 1 - sx / 2);
        const float z = rng_.Range(fp.z0 + 1 + sz / 2, fp.z1 - 1 - sz / 2);
        mb.box(Vec3(x, h + 0.9f, z), Vec3(sx, 1.4f, sz), Color(0.62f, 0.63f, 0.64f));
    }
}

void CityBuilder::buildTree(const Vec3& base, float scale, bool collider, const Vec3& toRoad,
                            float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, base);
    const float trunkH = 2.0f * scale;
    mb.cylinder(glm::translate(Mat4(1), base), 0.22f * scale, 0.16f * scale, trunkH, kPropSides,
                kTrunk);
    const Color leaf =
        kFoliage[static_cast<std::size_t>(rng_.Range(0, static_cast<int>(kFoliage.size())))];
    const float r = rng_.Range(1.6f, 2.3f) * scale;
    if (rng_.value() < 0.5f) {
        // A round crown: two cones back to back.
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH + r * 0.9f, 0)), r, 0, r * 1.2f,
                    7, leaf);
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH - r * 0.2f, 0)), r * 0.35f, r,
                    r * 1.1f, 7, shade(leaf, 0.9f));
        city_.treeCrowns.push_back({base + Vec3(0, trunkH + r * 0.9f, 0), r * 1.2f});
    } else {
        mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, trunkH * 0.7f, 0)), r, 0, r * 2.6f, 7,
                    leaf);
        city_.treeCrowns.push_back({base + Vec3(0, trunkH * 0.7f + r * 0.8f, 0), r * 1.2f});
    }
    // The trunk as drawn; the crown above has none (vehicles pass under it).
    if (collider)
        prop(City::Prop::Kind::Trunk, base, 0.22f * scale, 0.16f * scale, trunkH, 0.2f, toRoad,
             kerb);
}

void CityBuilder::buildStreetLight(const Vec3& base, const Vec3& towardRoad, float kerb) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, base);
    constexpr float h = 6.5f;
    mb.cylinder(glm::translate(Mat4(1), base), 0.14f, 0.1f, h, kPropSides, kPole);
    const Vec3 headPos = base + towardRoad * 1.5f + Vec3(0, h - 0.15f, 0);
    const float yaw = std::atan2(towardRoad.x, towardRoad.z) * kRad2Deg;
    mb.box(placeYaw(base + towardRoad * 0.75f + Vec3(0, h - 0.05f, 0), yaw), Vec3(0.1f, 0.1f, 1.5f),
           kPole);
    mb.box(placeYaw(headPos, yaw), Vec3(0.35f, 0.16f, 0.7f), Color(0.35f, 0.36f, 0.38f));
    prop(City::Prop::Kind::Post, base, 0.14f, 0.1f, h, 0.1f, towardRoad, kerb);
    // The night: a glowing lens and a light.
    batches_.at(Batches::Glow, headPos)
        .box(placeYaw(headPos - Vec3(0, 0.06f, 0), yaw), Vec3(0.28f, 0.08f, 0.6f), kLampGlow);
    GameObject* go = scene_.CreateGameObject("Street Light " + std::to_string(city_.streetLights),
                                             &nightRoot_->transform());
    go->transform().setPosition(headPos - Vec3(0, 0.3f, 0));
    auto* light = go->AddComponent<Light>();
    light->type = Light::Type::Point;
    light->color = Color(1.0f, 0.82f, 0.55f);
    light->intensity = 1.4f;
    light->range = 16;
    ++city_.streetLights;
}

void CityBuilder::buildStreetFurniture(Block& b) {
    // Street lights along each side facing a street, on the kerb side of the pavement.
    const Rect& R = b.road;
    for (int side = 0; side < 4; ++side) {
        const bool alongX = side < 2;
        const float lo = alongX ? R.x0 : R.z0, hi = alongX ? R.x1 : R.z1;
        const Vec3 n = sideNormal(side);
        const float edge = side == kSouth   ? R.z0
                           : side == kNorth ? R.z1
                           : side == kWest  ? R.x0
                                            : R.x1;
        const float inward = (side == kSouth || side == kWest) ? 1.0f : -1.0f;
        const bool avenue = b.pave[side] >= kAvenuePavement && b.bays != side;
        const float startOff = rng_.Range(8.0f, 14.0f);
        for (float u = lo + startOff; u < hi - 6; u += 30) {
            const float v = edge + inward * (b.bays == side ? kBayDepth + 0.6f : 0.6f);
            const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
            bool skip = false;
            if (b.alley >= 0) {
                const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                const float ac = a.alongZ ? p.x : p.z;
                if ((a.alongZ == alongX) && std::fabs(ac - a.pos) < kAlleyHalf + 3) skip = true;
            }
            if (b.kind == BlockKind::GasStation && side == b.forecourt) skip = true;
            if (nearHazard(p.x, p.z, 3.0f)) skip = true;
            if (!skip) buildStreetLight(p, n, 0.6f);
        }
        // Trees line the avenues.
        if (avenue && b.kind != BlockKind::GasStation) {
            for (float u = lo + 9; u < hi - 7; u += 15) {
                const float v = edge + inward * 2.6f;
                const Vec3 p = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
                bool skip = nearHazard(p.x, p.z, 3.0f);
                if (b.alley >= 0) {
                    const Alley& a = alleys_[static_cast<std::size_t>(b.alley)];
                    const float ac = a.alongZ ? p.x : p.z;
                    if ((a.alongZ == alongX) && std::fabs(ac - a.pos) < kAlleyHalf + 3) skip = true;
                }
                if (!skip) buildTree(p, 0.8f, true, n, 2.6f);
            }
        }
    }
}

// ---------------------------------------------------------------- special blocks

void CityBuilder::buildPool(const Rect& r) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, r.cx(), r.cz());
    const float y = kKerb;
    // Rim, flush enough to drive over: the water is what gets you.
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z0 - 0.5f), Vec3(r.x1 + 0.5f, y + 0.12f, r.z0), kStone);
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z1), Vec3(r.x1 + 0.5f, y + 0.12f, r.z1 + 0.5f), kStone);
    mb.boxMinMax(Vec3(r.x0 - 0.5f, y, r.z0), Vec3(r.x0, y + 0.12f, r.z1), kStone);
    mb.boxMinMax(Vec3(r.x1, y, r.z0), Vec3(r.x1 + 0.5f, y + 0.12f, r.z1), kStone);
    mb.flat(Vec3(r.cx(), y + 0.01f, r.cz()), r.w(), r.d(), Color(0.12f, 0.3f, 0.45f));
    batches_.at(Batches::Water, r.cx(), r.cz())
        .flat(Vec3(r.cx(), y + 0.08f, r.cz()), r.w(), r.d(), kWater);
    hazard("pool trap", Vec3(r.cx(), y, r.cz()), Vec3(r.w(), 1.5f, r.d()), true);
}

void CityBuilder::buildFountain(const Vec3& c) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    const Vec3 base = c + Vec3(0, kKerb, 0);
    mb.cylinder(glm::translate(Mat4(1), base), 5.2f, 5.2f, 0.3f, 16, kStone);
    batches_.at(Batches::Water, c)
        .cylinder(glm::translate(Mat4(1), base + Vec3(0, 0.3f, 0)), 4.7f, 4.7f, 0.02f, 16, kWater);
    mb.cylinder(glm::translate(Mat4(1), base), 0.7f, 0.5f, 2.2f, 8, kStone);
    mb.cylinder(glm::translate(Mat4(1), base + Vec3(0, 2.2f, 0)), 0.4f, 1.6f, 0.5f, 10, kStone);
    hazard("pool trap", base, Vec3(7.6f, 1.5f, 7.6f), true);
}

void CityBuilder::buildHole(const Vec3& c, const Vec3& along) {
    // Road works: an open pit with barriers round it.
    const bool alongX = std::fabs(along.x) > 0.5f;
    const float lx = alongX ? 3.0f : 2.2f, lz = alongX ? 2.2f : 3.0f;
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    mb.flat(Vec3(c.x, c.y + 0.02f, c.z), lx + 0.6f, lz + 0.6f, kDirt);
    mb.flat(Vec3(c.x, c.y + 0.04f, c.z), lx, lz, Color(0.05f, 0.04f, 0.04f));
    const Color stripe(0.95f, 0.35f, 0.1f);
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2) {
            const Vec3 p = c + Vec3(sx * (lx / 2 + 0.4f), 0, sz * (lz / 2 + 0.4f));
            mb.box(p + Vec3(0, 0.5f, 0), Vec3(0.1f, 1.0f, 0.1f), Color(0.9f, 0.9f, 0.9f));
        }
    mb.box(c + Vec3(0, 0.85f, -(lz / 2 + 0.4f)), Vec3(lx + 0.8f, 0.2f, 0.05f), stripe);
    mb.box(c + Vec3(0, 0.85f, lz / 2 + 0.4f), Vec3(lx + 0.8f, 0.2f, 0.05f), stripe);
    mb.box(c + Vec3(-(lx / 2 + 0.4f), 0.85f, 0), Vec3(0.05f, 0.2f, lz + 0.8f), stripe);
    mb.box(c + Vec3(lx / 2 + 0.4f, 0.85f, 0), Vec3(0.05f, 0.2f, lz + 0.8f), stripe);
    hazard("death trap", c, Vec3(lx, 2.0f, lz), true);
}

void CityBuilder::buildPipeShaft(const Vec3& c) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    mb.cylinder(glm::translate(Mat4(1), c), 1.1f, 1.1f, 0.35f, 12, Color(0.6f, 0.6f, 0.58f));
    mb.cylinder(glm::translate(Mat4(1), c + Vec3(0, 0.351f, 0)), 0.85f, 0.85f, 0.01f, 12,
                Color(0.04f, 0.04f, 0.05f));
    hazard("death trap", c, Vec3(2.0f, 2.0f, 2.0f), true);
}

void CityBuilder::buildGasTank(const Vec3& c, bool alongX) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, c);
    const float yaw = alongX ? 90.0f : 0.0f;
    const float len = 6, r = 1.2f;
    // Lying cylinder on two saddles.
    Mat4 m = placeYaw(c + Vec3(0, 0.6f + r, 0), yaw);
    m = m * glm::translate(Mat4(1), Vec3(0, 0, -len / 2)) *
        glm::mat4_cast(glm::angleAxis(glm::radians(90.0f), Vec3(1, 0, 0)));
    mb.cylinder(m, r, r, len, 12, Color(0.93f, 0.93f, 0.9f));
    for (int s = -1; s <= 1; s += 2) {
        const Vec3 off = alongX ? Vec3(s * len * 0.3f, 0.4f, 0) : Vec3(0, 0.4f, s * len * 0.3f);
        mb.box(placeYaw(c + off, yaw), Vec3(2.0f, 0.8f, 0.4f), Color(0.45f, 0.45f, 0.47f));
    }
    mb.box(placeYaw(c + Vec3(0, 0.6f + 2 * r + 0.15f, 0), yaw), Vec3(0.4f, 0.3f, 0.6f),
           Color(0.8f, 0.15f, 0.1f));
    hazard("gas trap", c, Vec3(2 * r, 0.6f + 2 * r, len), false, yaw);
}

void CityBuilder::buildPark(Block& b, const Rect& lot) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, lot.cx(), lot.cz());
    mb.flat(Vec3(lot.cx(), kKerb + 0.02f, lot.cz()), lot.w(), lot.d(), kParkGrass);
    // Gravel paths across, and a ring in the middle.
    const Vec3 c(lot.cx(), kKerb, lot.cz());
    mb.flat(Vec3(c.x, kKerb + 0.04f, c.z), lot.w(), 3.0f, kGravel);
    mb.flat(Vec3(c.x, kKerb + 0.04f, c.z), 3.0f, lot.d(), kGravel);
    menuCandidates_.push_back(Vec3(c.x, 0, c.z));
    std::vector<Rect> keepOut{{c.x - 2.5f, lot.z0, c.x + 2.5f, lot.z1},
                              {lot.x0, c.z - 2.5f, lot.x1, c.z + 2.5f}};
    if (b.park == 1) {
        buildFountain(c);
        keepOut.push_back(Rect{c.x - 7, c.z - 7, c.x + 7, c.z + 7});
        mb.cylinder(glm::translate(Mat4(1), Vec3(c.x, kKerb, c.z)), 8.5f, 8.5f, 0.05f, 16, kGravel);
    }
    // Quarters of the park: a pool in one, a dirt patch in another, trees elsewhere.
    const Rect quarters[4] = {{lot.x0, lot.z0, c.x - 1.5f, c.z - 1.5f},
                              {c.x + 1.5f, lot.z0, lot.x1, c.z - 1.5f},
                              {lot.x0, c.z + 1.5f, c.x - 1.5f, lot.z1},
                              {c.x + 1.5f, c.z + 1.5f, lot.x1, lot.z1}};
    const int poolQ = b.park != 1 ? rng_.Range(0, 4) : -1;
    const int dirtQ = (poolQ + 1 + rng_.Range(0, 3)) % 4;
    for (int q = 0; q < 4; ++q) {
        const Rect& Q = quarters[q];
        if (q == poolQ) {
            const Rect pool{
                Q.cx() - std::min(9.0f, Q.w() / 2 - 4), Q.cz() - std::min(6.0f, Q.d() / 2 - 4),
                Q.cx() + std::min(9.0f, Q.w() / 2 - 4), Q.cz() + std::min(6.0f, Q.d() / 2 - 4)};
            buildPool(pool);
            keepOut.push_back(pool.grown(2));
        } else if (q == dirtQ) {
            const Rect d{Q.cx() - 6, Q.cz() - 5, Q.cx() + 6, Q.cz() + 5};
            hazard("slow trap", Vec3(d.cx(), kKerb - 0.1f, d.cz()), Vec3(d.w(), 0.14f, d.d()),
                   false);
            mb.flat(Vec3(d.cx(), kKerb + 0.05f, d.cz()), d.w(), d.d(), kDirt);
            keepOut.push_back(d.grown(1));
        }
    }
    // An open pipe in the grass by one path: the park's trap for the careless.
    {
        const int q = (dirtQ + 2) % 4 == poolQ ? (dirtQ + 3) % 4 : (dirtQ + 2) % 4;
        const Rect& Q = quarters[q];
        const Vec3 p(Q.cx(), kKerb, Q.cz());
        bool clear = true;
        for (const Rect& k : keepOut)
            if (distanceToRect(k, p.x, p.z) < 2) clear = false;
        if (clear) {
            buildPipeShaft(p);
            keepOut.push_back(Rect{p.x - 2, p.z - 2, p.x + 2, p.z + 2});
        }
    }
    // Trees, away from paths and the rest.
    for (int k = 0; k < 40; ++k) {
        const float x = rng_.Range(lot.x0 + 2.5f, lot.x1 - 2.5f);
        const float z = rng_.Range(lot.z0 + 2.5f, lot.z1 - 2.5f);
        bool ok = true;
        for (const Rect& r : keepOut)
            if (distanceToRect(r, x, z) < 1.5f) ok = false;
        if (!ok) continue;
        keepOut.push_back(Rect{x - 2.5f, z - 2.5f, x + 2.5f, z + 2.5f});
        buildTree(Vec3(x, kKerb, z), rng_.Range(0.9f, 1.3f), true);
    }
    // Benches along the paths.
    for (int s = -1; s <= 1; s += 2) {
        mb.box(Vec3(c.x + s * 10, kKerb + 0.45f, c.z + 2.2f), Vec3(2.0f, 0.15f, 0.6f),
               Color(0.5f, 0.33f, 0.2f));
        mb.box(Vec3(c.x + 2.2f, kKerb + 0.45f, c.z + s * 10), Vec3(0.6f, 0.15f, 2.0f),
               Color(0.5f, 0.33f, 0.2f));
    }
}

void CityBuilder::buildGasStation(Block& b, const Rect& lot) {
    const Rect& R = b.road;
    const bool south = b.forecourt == kSouth;
    const float front = south ? R.z0 : R.z1;  // road edge the forecourt opens to
    const float s = south ? 1.0f : -1.0f;     // into the block
    const float x0 = R.x0 + 7, x1 = R.x1 - 7;
    const float depth = 26;
    MeshBuilder& mb = batches_.at(Batches::Opaque, (x0 + x1) / 2, front + s * depth / 2);
    // Forecourt concrete at road level.
    mb.flat(Vec3((x0 + x1) / 2, 0.01f, front + s * depth / 2), x1 - x0, depth,
            Color(0.7f, 0.7f, 0.68f));
    // Canopy on four pillars over three pump islands.
    const float cz = front + s * 11;
    const float cx = (x0 + x1) / 2;
    const float halfW = std::min(15.0f, (x1 - x0) / 2 - 3);
    for (int px = -1; px <= 1; px += 2)
        for (int pz = -1; pz <= 1; pz += 2) {
            const Vec3 p(cx + px * (halfW - 1), 0, cz + pz * 4.5f);
            mb.box(p + Vec3(0, 2.6f, 0), Vec3(0.5f, 5.2f, 0.5f), Color(0.85f, 0.85f, 0.85f));
            solid(p - Vec3(0.25f, 0, 0.25f), p + Vec3(0.25f, 5.2f, 0.25f));
        }
    mb.box(Vec3(cx, 5.45f, cz), Vec3(2 * halfW + 1, 0.5f, 12), Color(0.92f, 0.92f, 0.9f));
    mb.box(Vec3(cx, 5.2f, cz), Vec3(2 * halfW + 1.05f, 0.2f, 12.05f), Color(0.85f, 0.15f, 0.12f));
    batches_.at(Batches::Glow, cx, cz)
        .flat(Vec3(cx, 5.08f, cz), 2 * halfW - 2, 10, Color(0.95f, 0.95f, 0.85f));
    for (int k = -1; k <= 1; ++k) {
        const Vec3 island(cx + k * (halfW * 0.6f), 0, cz);
        mb.box(island + Vec3(0, 0.1f, 0), Vec3(1.4f, 0.2f, 6.5f), Color(0.8f, 0.78f, 0.72f));
        for (int p = -1; p <= 1; p += 2) {
            const Vec3 pump = island + Vec3(0, 0.2f, p * 1.6f);
            mb.box(pump + Vec3(0, 0.8f, 0), Vec3(0.8f, 1.6f, 0.6f), Color(0.85f, 0.15f, 0.12f));
            mb.box(pump + Vec3(0, 1.75f, 0), Vec3(0.85f, 0.3f, 0.65f), Color(0.95f, 0.95f, 0.95f));
            hazard("fuel trap", pump, Vec3(0.8f, 1.9f, 0.6f), false);
        }
    }
    // The shop behind, with the tanks beside it.
    const float backZ0 = front + s * depth;
    const Rect shop = south ? Rect{cx - 9, backZ0 + 1, cx + 9, backZ0 + 11}
                            : Rect{cx - 9, backZ0 - 11, cx + 9, backZ0 - 1};
    mb.boxMinMax(Vec3(shop.x0, 0.05f, shop.z0), Vec3(shop.x1, 4.2f, shop.z1),
                 Color(0.93f, 0.92f, 0.88f));
    mb.boxMinMax(Vec3(shop.x0 - 0.3f, 4.2f, shop.z0 - 0.3f),
                 Vec3(shop.x1 + 0.3f, 4.7f, shop.z1 + 0.3f), Color(0.85f, 0.15f, 0.12f));
    const float glassZ = south ? shop.z0 - 0.04f : shop.z1 + 0.04f;
    mb.quad(Vec3(shop.x0 + 1, 0.3f, glassZ), Vec3(shop.x1 - 1, 0.3f, glassZ),
            Vec3(shop.x1 - 1, 3.0f, glassZ), Vec3(shop.x0 + 1, 3.0f, glassZ), Vec3(0, 0, -s),
            kGlass);
    batches_.at(Batches::Glow, cx, glassZ)
        .quad(Vec3(shop.x0 + 1, 0.3f, glassZ - s * 0.03f),
              Vec3(shop.x1 - 1, 0.3f, glassZ - s * 0.03f),
              Vec3(shop.x1 - 1, 3.0f, glassZ - s * 0.03f),
              Vec3(shop.x0 + 1, 3.0f, glassZ - s * 0.03f), Vec3(0, 0, -s), kLitWindow);
    solid(Vec3(shop.x0, 0, shop.z0), Vec3(shop.x1, 4.7f, shop.z1));
    // Tanks in the forecourt's back corners, open to the cars.
    buildGasTank(Vec3(x0 + 4.5f, 0, backZ0 - s * 4.0f), false);
    buildGasTank(Vec3(x1 - 4.5f, 0, backZ0 - s * 4.0f), false);
    // Price sign at the corner.
    const Vec3 sign(x1 - 1.5f, 0, front + s * 2);
    mb.box(sign + Vec3(0, 3.0f, 0), Vec3(0.3f, 6.0f, 0.3f), kPole);
    mb.box(sign + Vec3(0, 5.6f, 0), Vec3(0.3f, 2.0f, 2.4f), Color(0.85f, 0.15f, 0.12f));
    solid(sign - Vec3(0.2f, 0, 0.2f), sign + Vec3(0.2f, 6.0f, 0.2f));
    // Behind the shop: ordinary buildings on the rest of the block.
    Rect rest = lot;
    if (south)
        rest.z0 = std::max(lot.z0, shop.z1 + 3);
    else
        rest.z1 = std::min(lot.z1, shop.z0 - 3);
    if (rest.valid() && rest.d() > 8) buildBuildingsIn(rest);
    menuCandidates_.push_back(Vec3(cx, 0, cz));
}

void CityBuilder::buildConstruction(const Rect& lot) {
    MeshBuilder& mb = batches_.at(Batches::Opaque, lot.cx(), lot.cz());
    // The whole yard is mud.
    hazard("slow trap", Vec3(lot.cx(), kKerb - 0.1f, lot.cz()), Vec3(lot.w(), 0.14f, lot.d()),
           false);
    mb.flat(Vec3(lot.cx(), kKerb + 0.05f, lot.cz()), lot.w(), lot.d(), kDirt);
    for (int k = 0; k < 10; ++k)
        mb.flat(Vec3(rng_.Range(lot.x0 + 3, lot.x1 - 3), kKerb + 0.06f,
                     rng_.Range(lot.z0 + 3, lot.z1 - 3)),
                rng_.Range(2.0f, 5.0f), rng_.Range(2.0f, 5.0f), shade(kDirt, 0.8f),
                rng_.Range(0.0f, 90.0f));
    // Frame of a building going up, in the back half.
    const Rect frame{lot.cx() + 2, lot.z0 + 6, lot.x1 - 5, lot.z1 - 6};
    if (frame.valid() && frame.w() > 10) {
        const Color concrete(0.68f, 0.67f, 0.64f);
        for (int f = 0; f < 4; ++f) {
            const float y = f * kFloor;
            mb.boxMinMax(Vec3(frame.x0, y + kKerb, frame.z0),
                         Vec3(frame.x1, y + kKerb + 0.3f, frame.z1), concrete);
            for (float x = frame.x0; x <= frame.x1 + 0.01f; x += frame.w() / 3)
                for (float z = frame.z0; z <= frame.z1 + 0.01f; z += frame.d() / 3)
                    mb.box(Vec3(x, y + kKerb + 1.9f, z), Vec3(0.45f, kFloor, 0.45f), concrete);
        }
        solid(Vec3(frame.x0 - 0.3f, 0, frame.z0 - 0.3f),
              Vec3(frame.x1 + 0.3f, 4 * kFloor + 0.5f, frame.z1 + 0.3f));
        // A tower crane beside it.
        const Vec3 crane(frame.x0 - 3, kKerb, frame.cz());
        const Color yellow(0.95f, 0.75f, 0.1f);
        mb.box(crane + Vec3(0, 17.5f, 0), Vec3(1.4f, 35, 1.4f), yellow);
        mb.box(crane + Vec3(-6, 35.5f, 0), Vec3(34, 1.0f, 1.0f), yellow);
        mb.box(crane + Vec3(8, 34.2f, 0), Vec3(3, 2.0f, 2.0f), Color(0.5f, 0.5f, 0.5f));
        mb.box(crane + Vec3(0, 36.5f, 0), Vec3(1.8f, 2.0f, 1.8f), Color(0.3f, 0.3f, 0.32f));
        solid(crane - Vec3(0.8f, kKerb, 0.8f), crane + Vec3(0.8f, 35, 0.8f));
        maxHeight_ = std::max(maxHeight_, 38.0f);
    }
    // Pipes waiting to go in, open shafts where they will, gas for the site.
    const float fx = lot.x0 + 6, fz = lot.cz();
    for (int k = 0; k < 3; ++k) {
        const Vec3 p(fx + 1.5f, kKerb + 0.8f + (k == 2 ? 1.5f : 0.0f),
                     fz - 6 + (k == 2 ? 1.5f : k * 3.0f));
        Mat4 m = glm::translate(Mat4(1), p - Vec3(3, 0, 0)) *
                 glm::mat4_cast(glm::angleAxis(glm::radians(-90.0f), Vec3(0, 0, 1)));
        mb.cylinder(m, 0.8f, 0.8f, 6, 10, Color(0.62f, 0.62f, 0.6f));
    }
    solid(Vec3(fx - 1.6f, 0, fz - 7), Vec3(fx + 4.6f, kKerb + 3.2f, fz - 1 + 0.5f));
    buildPipeShaft(Vec3(lot.x0 + 5, kKerb, lot.z0 + 5));
    buildPipeShaft(Vec3(lot.x0 + 12, kKerb, lot.z1 - 6));
    buildPipeShaft(Vec3(lot.cx() - 4, kKerb, lot.z0 + 4));
    buildGasTank(Vec3(lot.x0 + 5, kKerb, lot.z1 - 18), true);
    // A site cabin.
    mb.boxMinMax(Vec3(lot.x0 + 14, kKerb, lot.z0 + 9),
                 Vec3(lot.x0 + 20, kKerb + 2.6f, lot.z0 + 11.5f), Color(0.2f, 0.45f, 0.7f));
    solid(Vec3(lot.x0 + 14, 0, lot.z0 + 9), Vec3(lot.x0 + 20, kKerb + 2.6f, lot.z0 + 11.5f));
    menuCandidates_.push_back(Vec3(lot.cx(), 0, lot.cz()));
}

// ---------------------------------------------------------------- the city's edge

void CityBuilder::buildBorder() {
    const float x0 = kCityMinX, x1 = kCityMaxX, z0 = kCityMinZ, z1 = kCityMaxZ;
    const float rx0 = cols_.front().pos - kStreetHalf, rx1 = cols_.back().pos + kStreetHalf;
    const float rz0 = rows_.front().pos - kStreetHalf, rz1 = rows_.back().pos + kStreetHalf;
    // Outer pavement and verge between the ring road and the wall.
    // Each strip with the side that meets the road: the pavement there, grass behind it.
    const Rect strips[4] = {
        {x0, z0, x1, rz0}, {x0, rz1, x1, z1}, {x0, rz0, rx0, rz1}, {rx1, rz0, x1, rz1}};
    const int roadSide[4] = {kNorth, kSouth, kEast, kWest};
    for (int k = 0; k < 4; ++k) {
        const Rect& s = strips[k];
        blockGround(s, kPavementCol);
        Rect grass = s;
        if (roadSide[k] == kNorth) grass.z1 -= kPavement;
        if (roadSide[k] == kSouth) grass.z0 += kPavement;
        if (roadSide[k] == kEast) grass.x1 -= kPavement;
        if (roadSide[k] == kWest) grass.x0 += kPavement;
        if (grass.valid())
            batches_.at(Batches::Opaque, grass.cx(), grass.cz())
                .flat(Vec3(grass.cx(), kKerb + 0.02f, grass.cz()), grass.w(), grass.d(), kGrass);
    }
    // A wall round the city so no one drives off the map.
    const Color wall(0.62f, 0.58f, 0.52f);
    const float t = 0.8f, h = 2.4f;
    const Rect walls[4] = {{x0 - t, z0 - t, x1 + t, z0},
                           {x0 - t, z1, x1 + t, z1 + t},
                           {x0 - t, z0, x0, z1},
                           {x1, z0, x1 + t, z1}};
    for (const Rect& w : walls) {
        solid(Vec3(w.x0, -0.2f, w.z0), Vec3(w.x1, h, w.z1));
        for (float u = 0; u < std::max(w.w(), w.d()); u += 60) {
            const bool alongX = w.w() > w.d();
            const float len = std::min(60.0f, std::max(w.w(), w.d()) - u);
            const Rect piece = alongX ? Rect{w.x0 + u, w.z0, w.x0 + u + len, w.z1}
                                      : Rect{w.x0, w.z0 + u, w.x1, w.z0 + u + len};
            batches_.at(Batches::Opaque, piece.cx(), piece.cz())
                .boxMinMax(Vec3(piece.x0, 0, piece.z0), Vec3(piece.x1, h, piece.z1), wall);
        }
    }
    // Trees along the inside of the wall, and low houses and hills beyond it (for the view).
    for (float x = x0 + 6; x < x1 - 4; x += 11) {
        buildTree(Vec3(x + rng_.Range(-2.0f, 2.0f), kKerb, z0 + 6), rng_.Range(0.8f, 1.1f), true);
        buildTree(Vec3(x + rng_.Range(-2.0f, 2.0f), kKerb, z1 - 6), rng_.Range(0.8f, 1.1f), true);
    }
    for (float z = z0 + 14; z < z1 - 12; z += 11) {
        buildTree(Vec3(x0 + 6, kKerb, z + rng_.Range(-2.0f, 2.0f)), rng_.Range(0.8f, 1.1f), true);
        buildTree(Vec3(x1 - 6, kKerb, z + rng_.Range(-2.0f, 2.0f)), rng_.Range(0.8f, 1.1f), true);
    }
    const Rect outer{x0 - kGroundMargin, z0 - kGroundMargin, x1 + kGroundMargin,
                     z1 + kGroundMargin};
    for (int k = 0; k < 140; ++k) {
        const float x = rng_.Range(outer.x0 + 10, outer.x1 - 10);
        const float z = rng_.Range(outer.z0 + 10, outer.z1 - 10);
        if (x > x0 - 12 && x < x1 + 12 && z > z0 - 12 && z < z1 + 12) continue;
        if (rng_.value() < 0.55f) {
            buildTree(Vec3(x, 0, z), rng_.Range(1.0f, 1.8f), false);
        } else {
            const float w = rng_.Range(8.0f, 18.0f), d = rng_.Range(8.0f, 16.0f);
            const int floors = rng_.Range(1, 4);
            const Color col = kFacades[static_cast<std::size_t>(
                rng_.Range(0, static_cast<int>(kFacades.size())))];
            MeshBuilder& mb = batches_.at(Batches::Opaque, x, z);
            const float hh = 1 + floors * kFloor;
            mb.boxMinMax(Vec3(x - w / 2, -0.1f, z - d / 2), Vec3(x + w / 2, hh, z + d / 2), col);
            mb.wedge(placeYaw(Vec3(x, hh, z), 90), Vec3(d + 0.5f, 3, w + 0.5f),
                     kRoofTiles[static_cast<std::size_t>(rng_.Range(0, 3))]);
        }
    }
}

// ---------------------------------------------------------------- points

void CityBuilder::buildSpawns(Transform* holder) {
    // Big spots: along every street and avenue lane, clear of the junctions and the mud.
    std::vector<SpawnSpot> big;
    for (const Segment& s : segments_) {
        if (s.narrow) continue;
        for (int dirSign = -1; dirSign <= 1; dirSign += 2) {
            const std::vector<float> laterals =
                s.avenue ? std::vector<float>{1.75f, 5.25f} : std::vector<float>{kStreetLaneOffset};
            for (float lat : laterals) {
                const float len = s.c1 - s.c0;
                const int n = static_cast<int>((len - 2 * kJunctionClearance) / kBigSpawnStep) + 1;
                if (n <= 0) continue;
                const float used = (n - 1) * kBigSpawnStep;
                const float first = s.c0 + (len - used) / 2;
                for (int k = 0; k < n; ++k) {
                    const float c = first + k * kBigSpawnStep;
                    // Right-hand traffic: +axis lanes lie right of the centre line.
                    const float lateral = dirSign > 0 ? lat : -lat;
                    Vec3 p, d;
                    if (s.vertical) {
                        p = Vec3(s.at + lateral, kSpawnHeight, c);
                        d = Vec3(0, 0, static_cast<float>(dirSign));
                    } else {
                        p = Vec3(c, kSpawnHeight, s.at - lateral);
                        d = Vec3(static_cast<float>(dirSign), 0, 0);
                    }
                    bool clear = true;
                    for (const RoadDirt& r : roadDirt_)
                        if (distanceToRect(r.r, p.x, p.z) < 9) clear = false;
                    if (clear) big.push_back({p, d});
                }
            }
        }
    }
    // Small spots: the parking bays, and along the narrow lanes the way they are driven.
    std::vector<SpawnSpot> small = smallSpots_;
    for (const Segment& s : segments_) {
        if (!s.narrow) continue;
        for (float c = s.c0 + 9; c <= s.c1 - 9 + 0.01f; c += 11) {
            const float dirSign = s.oneWay;
            const Vec3 p = s.vertical ? Vec3(s.at, kSpawnHeight, c) : Vec3(c, kSpawnHeight, s.at);
            const Vec3 d = s.vertical ? Vec3(0, 0, dirSign) : Vec3(dirSign, 0, 0);
            small.push_back({p, d});
        }
    }
    auto shuffle = [&](std::vector<SpawnSpot>& v) {
        for (int k = static_cast<int>(v.size()) - 1; k > 0; --k)
            std::swap(v[static_cast<std::size_t>(k)],
                      v[static_cast<std::size_t>(rng_.Range(0, k + 1))]);
    };
    shuffle(big);
    shuffle(small);
    const int bigCount = kCitySpawnPoints - kCitySmallSpawnPoints;
    if (static_cast<int>(small.size()) < kCitySmallSpawnPoints ||
        static_cast<int>(big.size()) < bigCount)
        Log::error("City: too few spawn spots (" + std::to_string(small.size()) + " small, " +
                   std::to_string(big.size()) + " big)");
    auto place = [&](const SpawnSpot& s, int index) {
        char name[32];
        std::snprintf(name, sizeof name, "Spawn %03d", index);
        GameObject* go = scene_.CreateGameObject(name, holder);
        go->transform().setPosition(s.pos);
        go->transform().setRotation(lookRotation(s.dir));
        city_.spawnPoints.push_back(go);
    };
    int index = 0;
    for (int k = 0; k < kCitySmallSpawnPoints && k < static_cast<int>(small.size()); ++k)
        place(small[static_cast<std::size_t>(k)], index++);
    for (int k = 0; k < bigCount && k < static_cast<int>(big.size()); ++k)
        place(big[static_cast<std::size_t>(k)], index++);
}

void CityBuilder::buildFinishes(Transform* holder) {
    std::vector<Vec3> spots;
    for (const Segment& s : segments_) {
        if (s.narrow) continue;
        const float len = s.c1 - s.c0;
        if (len < 24) continue;
        const int n = len > 48 ? 2 : 1;
        for (int k = 0; k < n; ++k) {
            const float c = s.c0 + len * static_cast<float>(k + 1) / (n + 1);
            const Vec3 p = s.vertical ? Vec3(s.at, 0, c) : Vec3(c, 0, s.at);
            bool clear = true;
            for (const RoadDirt& r : roadDirt_)
                if (distanceToRect(r.r, p.x, p.z) < 8) clear = false;
            if (clear) spots.push_back(p);
        }
    }
    for (int k = static_cast<int>(spots.size()) - 1; k > 0; --k)
        std::swap(spots[static_cast<std::size_t>(k)],
                  spots[static_cast<std::size_t>(rng_.Range(0, k + 1))]);
    if (static_cast<int>(spots.size()) < kCityFinishPoints)
        Log::error("City: too few finish spots (" + std::to_string(spots.size()) + ")");
    for (int k = 0; k < kCityFinishPoints && k < static_cast<int>(spots.size()); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Finish %03d", k);
        GameObject* go = scene_.CreateGameObject(name, holder);
        go->transform().setPosition(spots[static_cast<std::size_t>(k)]);
        city_.finishPoints.push_back(go);
    }
}

void CityBuilder::buildFinishMarker() {
    // The marker with the live trigger; the spawner moves it onto each trip's finish point.
    GameObject* marker = scene_.CreateGameObject("finishLight", &root_->transform());
    marker->setTag("Finish");
    if (!city_.finishPoints.empty())
        marker->transform().setPosition(city_.finishPoints[0]->transform().position());
    auto* trigger = marker->AddComponent<BoxCollider>();
    trigger->setIsTrigger(true);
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
    marker->SetActive(false);
    city_.finishLight = marker;
    city_.finishTrigger = marker;
    city_.finishMarker = r;

    GameObject* locator = scene_.CreateGameObject("finishLocator", &root_->transform());
    locator->setLayer(Camera::kMinimapLayer);
    locator->transform().setPosition(marker->transform().position() +
                                     Vec3(0, kCityLocatorHeight, 0));
    // One-sided, facing up: the minimap camera above sees it, cameras below it do not.
    MeshBuilder lb;
    lb.flat(Vec3(0), 12, 12, Color(0.25f, 1.0f, 0.4f), 45);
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
    // The menu camera orbits a point from behind and above it, turned 35 degrees off the
    // point's heading or off north, depending on how the view was entered. Every point
    // faces north so the two agree, and the points are chosen where that view is open.
    // Judged against the builder's own boxes: a caller's build scope may keep the colliders
    // asleep until later, and the choice must not depend on that.
    constexpr float kReach = 60;  // (m) the view's distance with room to spare
    auto score = [&](const Vec3& p) {
        // The view looks past the point: there should be town there, not the fields.
        const Vec3 ahead = p + quatFromEuler(Vec3(0, 35, 0)) * Vec3(0, 0, 90);
        if (ahead.x < kCityMinX || ahead.x > kCityMaxX || ahead.z < kCityMinZ ||
            ahead.z > kCityMaxZ)
            return 0.0f;
        const Vec3 pivot = p + Vec3(0, 7, 0);
        float free = 0;
        int n = 0;
        for (float yaw : {20.0f, 35.0f, 50.0f})
            for (float pitch : {15.0f, 22.0f, 30.0f}) {
                const Vec3 back = quatFromEuler(Vec3(pitch, yaw, 0)) * Vec3(0, 0, -1);
                const float d = castAgainstSolids(pivot, back, 0.6f, kReach);
                // Roofs just under the line of sight fill the picture: count them too.
                int low = 0, samples = 0;
                for (float t = 12; t <= 48; t += 6, ++samples) {
                    const Vec3 q = pivot + back * t;
                    if (q.y - topOfSolidsBelow(q) < 9) ++low;
                }
                free += d / kReach * (1.0f - static_cast<float>(low) / static_cast<float>(samples));
                ++n;
            }
        return free / static_cast<float>(n);
    };
    struct Candidate {
        Vec3 p;
        float score;
        bool edge = false;  // on the ring road: the view looks in from outside the town
    };
    // The places worth a look first, then every junction and the middle of every street.
    std::vector<Candidate> special, plain;
    for (const Vec3& p : menuCandidates_) special.push_back({p, score(p)});
    special.push_back({downtown_, score(downtown_)});
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const Vec3 p(cols_[i].pos, 0, rows_[j].pos);
            const bool edge = i == 0 || j == 0 || i == kColumns - 1 || j == kRows - 1;
            (cols_[i].avenue && rows_[j].avenue ? special : plain).push_back({p, score(p), edge});
        }
    for (const Segment& sg : segments_) {
        if (sg.narrow) continue;
        const float c = (sg.c0 + sg.c1) * 0.5f;
        const Vec3 p = sg.vertical ? Vec3(sg.at, 0, c) : Vec3(c, 0, sg.at);
        const bool edge = sg.at == cols_.front().pos || sg.at == cols_.back().pos ||
                          sg.at == rows_.front().pos || sg.at == rows_.back().pos;
        plain.push_back({p, score(p), edge});
    }
    std::stable_sort(plain.begin(), plain.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Vec3> chosen;
    int edges = 0;
    auto take = [&](const std::vector<Candidate>& from, float minScore, float spacing,
                    int maxEdges) {
        for (const Candidate& c : from) {
            if (static_cast<int>(chosen.size()) >= kCityMenuPoints) return;
            if (c.score < minScore || (c.edge && edges >= maxEdges)) continue;
            bool far = true;
            for (const Vec3& q : chosen)
                if (glm::length(q - c.p) < spacing) far = false;
            if (!far) continue;
            chosen.push_back(c.p);
            edges += c.edge ? 1 : 0;
        }
    };
    take(special, 0.8f, 50, 0);
    take(plain, 0.9f, 90, 3);
    take(plain, 0.8f, 60, 3);
    take(plain, 0.0f, 40, kCityMenuPoints);
    GameObject* holder = scene_.CreateGameObject("Menu Camera Points", &root_->transform());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        GameObject* go =
            scene_.CreateGameObject("Menu Point " + std::to_string(k), &holder->transform());
        go->transform().setPosition(chosen[k] + Vec3(0, 1.0f, 0));
        city_.menuPoints.push_back(go);
    }
    if (static_cast<int>(chosen.size()) < kCityMenuPoints)
        Log::error("City: only " + std::to_string(chosen.size()) + " menu camera points");
}

void CityBuilder::buildAmbience() {
    // Ground under everything, in a day and a night look; far enough out that fog hides
    // its edge.
    const Rect g{kCityMinX - kSoilMargin, kCityMinZ - kSoilMargin, kCityMaxX + kSoilMargin,
                 kCityMaxZ + kSoilMargin};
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
    city_.nightSoil->SetActive(false);

    GameObject* day = scene_.CreateGameObject("Day Light", &root_->transform());
    day->AddComponent<Environment>();
    city_.dayLight = day;
    auto* night = nightRoot_->AddComponent<Environment>();
    night->priority = 1;
    night->sunColor = Color(0.55f, 0.62f, 0.9f);
    night->sunIntensity = 0.18f;
    night->sunDir = glm::normalize(Vec3(0.3f, -0.9f, -0.3f));
    night->ambient = Color(0.1f, 0.11f, 0.17f);
    night->skyColor = Color(0.02f, 0.03f, 0.08f);
    night->fogColor = Color(0.05f, 0.06f, 0.11f);
    night->fogDensity = 0.004f;
}

void CityBuilder::finishMeshes() {
    root_->AddComponent<Occluders>()->boxes = std::move(occluders_);
    auto makeMaterial = [](const char* name, bool transparent, bool unlit) {
        auto m = std::make_shared<Material>();
        m->name = name;
        m->color = Color::white();
        m->transparent = transparent;
        m->unlit = unlit;
        return m;
    };
    const MaterialPtr mats[Batches::kLayers] = {
        makeMaterial("City", false, false), makeMaterial("City Water", true, false),
        makeMaterial("City Night Glow", false, true), nullptr, nullptr};
    const char* names[Batches::kLayers] = {"City Mesh", "City Water", "City Glow", "City Collision",
                                           "City Props"};
    for (int layer = 0; layer < Batches::kLayers; ++layer) {
        Transform* parent = layer == Batches::Glow ? &nightRoot_->transform() : &root_->transform();
        for (std::size_t t = 0; t < batches_.tiles[layer].size(); ++t) {
            MeshBuilder& mb = batches_.tiles[layer][t];
            if (mb.empty()) continue;
            const std::string name = std::string(names[layer]) + " " + std::to_string(t);
            GameObject* go = scene_.CreateGameObject(name, parent);
            if (layer == Batches::Collision || layer == Batches::Props) {
                auto* mc = go->AddComponent<MeshCollider>();
                mc->setSharedMesh(mb.build(name));
                // Round and slippery: a vehicle that clips a post slides off it. The camera
                // looks past them.
                if (layer == Batches::Props) {
                    go->setLayer(kCityPropsLayer);
                    mc->setFriction(kPropFriction);
                    mc->setBounciness(kPropBounce);
                }
                ++city_.staticColliders;
                continue;
            }
            city_.triangles += static_cast<int>(mb.triangleCount());
            auto* r = go->AddComponent<Renderer>();
            r->mesh = mb.build(name);
            r->castShadows = layer == Batches::Opaque;
            r->setSharedMaterial(mats[layer]);
        }
    }
}

City CityBuilder::build(Transform* spawnHolder, Transform* finishHolder) {
    installPhysics(scene_);
    buildStatics(spawnHolder, finishHolder);
    CameraKeepOut& keepOut = CameraKeepOut::of(scene_);
    for (const auto& crown : city_.treeCrowns) keepOut.add(crown);
    city_.roads = graph_;
    city_.bounds.min = Vec3(kCityMinX, 0, kCityMinZ);
    city_.bounds.max = Vec3(kCityMaxX, maxHeight_, kCityMaxZ);
    for (const auto& [tag, list] : city_.hazards)
        city_.staticColliders += static_cast<int>(list.size());
    city_.staticBoxes = staticBoxes_;
    Log::info("City: " + std::to_string(city_.triangles) + " triangles, " +
              std::to_string(staticBoxes_) + " static boxes in " +
              std::to_string(city_.staticColliders) + " colliders, " +
              std::to_string(city_.streetLights) + " street lights, " +
              std::to_string(city_.treeCrowns.size()) + " trees, " +
              std::to_string(graph_->lanes().size()) + " lanes");
    return city_;
}

void CityBuilder::buildStatics(Transform* spawnHolder, Transform* finishHolder) {
    Scene::BuildScope scope(scene_);
    root_ = scene_.CreateGameObject("City");
    city_.root = root_;
    hazardRoot_ = scene_.CreateGameObject("Hazards", &root_->transform());
    nightRoot_ = scene_.CreateGameObject("Night Lights", &root_->transform());
    nightRoot_->SetActive(false);
    city_.nightLights = nightRoot_;
    batches_.init(kCityMinX - kGroundMargin, kCityMinZ - kGroundMargin, kCityMaxX + kGroundMargin,
                  kCityMaxZ + kGroundMargin);

    planGrid();
    planBlocks();
    planRoads();
    planRoadDirt();

    // The ground in 100 m pieces, so no ground triangle is much larger than a block.
    for (float x = kCityMinX - kGroundMargin; x < kCityMaxX + kGroundMargin; x += kGroundTile)
        for (float z = kCityMinZ - kGroundMargin; z < kCityMaxZ + kGroundMargin; z += kGroundTile)
            solid(Vec3(x, -1, z), Vec3(std::min(x + kGroundTile, kCityMaxX + kGroundMargin), 0,
                                       std::min(z + kGroundTile, kCityMaxZ + kGroundMargin)));
    buildRoadSurfaces();
    // Holes in the pavements where the road works are; planned before the street lights.
    {
        std::vector<std::pair<int, int>> sides;
        for (int k = 0; k < static_cast<int>(blocks_.size()); ++k) {
            const Block& b = blocks_[static_cast<std::size_t>(k)];
            if (b.kind != BlockKind::Buildings) continue;
            for (int s = 0; s < 4; ++s)
                if (s != b.bays && b.alley < 0) sides.push_back({k, s});
        }
        for (int n = 0; n < 7 && !sides.empty(); ++n) {
            const int pick = rng_.Range(0, static_cast<int>(sides.size()));
            const auto [k, s] = sides[static_cast<std::size_t>(pick)];
            sides.erase(sides.begin() + pick);
            const Block& b = blocks_[static_cast<std::size_t>(k)];
            const bool alongX = s < 2;
            const float lo = alongX ? b.road.x0 : b.road.z0, hi = alongX ? b.road.x1 : b.road.z1;
            const float u = rng_.Range(lo + 14, hi - 14);
            const float edge = s == kSouth   ? b.road.z0
                               : s == kNorth ? b.road.z1
                               : s == kWest  ? b.road.x0
                                             : b.road.x1;
            const float inward = (s == kSouth || s == kWest) ? 1.0f : -1.0f;
            const float v = edge + inward * (0.3f + 1.1f);
            const Vec3 c = alongX ? Vec3(u, kKerb, v) : Vec3(v, kKerb, u);
            buildHole(c, alongX ? Vec3(1, 0, 0) : Vec3(0, 0, 1));
        }
    }
    for (Block& b : blocks_) buildBlock(b);
    buildBorder();

    GameObject* spawnBox = nullptr;
    if (!spawnHolder) {
        spawnBox = scene_.CreateGameObject("Spawn Points", &root_->transform());
        spawnHolder = &spawnBox->transform();
    }
    if (!finishHolder)
        finishHolder = &scene_.CreateGameObject("Finish Points", &root_->transform())->transform();
    city_.spawnHolder = &spawnHolder->gameObject();
    city_.finishHolder = &finishHolder->gameObject();
    buildSpawns(spawnHolder);
    buildFinishes(finishHolder);
    buildFinishMarker();
    buildMenuPoints();
    buildAmbience();
    finishMeshes();
}

}  // namespace

City buildCity(Scene& scene, Transform* spawnHolder, Transform* finishHolder, std::uint32_t seed) {
    CityBuilder builder(scene, seed);
    return builder.build(spawnHolder, finishHolder);
}

}  // namespace tv
