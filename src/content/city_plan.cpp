/*
 * Plans a whole city from one seed: street grid, block uses, lane graph, and the places where
 * vehicles, finishes and menu views can go. planCity runs a Planner whose steps fill shared
 * members in order, since blocks need grid lines, roads need the alleys chosen with the blocks,
 * and mud needs road segments. The result is then moved into a CityPlan, on which lots and
 * candidate spots are worked out. The draw and choose functions later read that plan without
 * changing it. Planning steps share one random stream, so adding, removing or reordering a draw
 * changes everything drawn after it.
 */
#include "content/city_plan.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"

namespace tv {

namespace cityplan {

// Cuts the hole out of r and returns up to four strips that do not overlap. The south and north
// strips take the full width, the west and east ones just the hole's z range. For 0..10 square
// less 4..6 square: z 0..4 and z 6..10 at full width, then x 0..4 and x 6..10 for z 4..6. A hole
// covering r leaves an empty list.
std::vector<Rect> subtract(const Rect& r, const Rect& hole) {
    if (!r.overlaps(hole)) return {r};
    std::vector<Rect> out;
    // Clip the hole to r first, so a hole sticking out past an edge cannot push a strip outside r.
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
    // On each axis at most one of the two differences is positive for a well-formed rectangle, and
    // between the edges the zero wins. A point 3 left of and 4 below a corner gives dx 3, dz 4 and
    // distance 5.
    const float dx = std::max({r.x0 - x, 0.0f, x - r.x1});
    const float dz = std::max({r.z0 - z, 0.0f, z - r.z1});
    return std::sqrt(dx * dx + dz * dz);
}

// Unit vector pointing out of a block through the given side, towards the street there. South is
// -z and west is -x; a value outside the four sides falls through to the east normal.
Vec3 sideNormal(int side) {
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

}  // namespace cityplan

using namespace cityplan;

namespace {

// Working state for building one city. The members are moved out at the end of plan(), so a
// Planner is good for a single run.
class Planner {
  public:
    explicit Planner(std::uint32_t seed) : rng_(seed) {}

    CityPlan plan() {
        planGrid();
        planBlocks();
        planRoads();
        planRoadDirt();
        CityPlan p;
        p.cols = std::move(cols_);
        p.rows = std::move(rows_);
        p.blocks = std::move(blocks_);
        p.alleys = std::move(alleys_);
        p.segments = std::move(segments_);
        p.nodeAt = std::move(nodeAt_);
        // The graph is held by shared pointer, so it lives on in the plan after the planner is
        // gone.
        p.roads = graph_;
        p.roadDirt = std::move(roadDirt_);
        p.downtown = downtown_;
        // Copied after the last planning draw, so whoever goes on from the plan's generator
        // continues the stream instead of repeating it. The two steps below draw nothing.
        p.rng = rng_;
        // Lots come before spots: this puts the parking bay spots ahead of the narrow lane spots
        // in smallSpots, and drawSpawnSpots shuffles from that order.
        planLots(p);
        planSpots(p);
        return p;
    }

  private:
    void planGrid();
    void planBlocks();
    void planRoads();
    void planRoadDirt();
    static void planLots(CityPlan& p);
    static void planSpots(CityPlan& p);

    Random rng_;
    std::shared_ptr<RoadGraph> graph_ = std::make_shared<RoadGraph>();
    std::vector<GridLine> cols_, rows_;
    // Stored row by row: block (i, j) sits at j * (kColumns - 1) + i. Alley::block holds such an
    // index, so this list must not be reordered once alleys exist.
    std::vector<Block> blocks_;
    std::vector<Alley> alleys_;
    std::vector<Segment> segments_;
    // Stored column by column, unlike blocks_: the junction of column i and row j is at i * kRows
    // + j.
    std::vector<int> nodeAt_;
    std::vector<RoadDirt> roadDirt_;
    Vec3 downtown_{0};
};

// Spaces the grid lines evenly between the inset city limits, then shifts the inner ones at
// random. The first and last lines stay put, so the ring road is always a straight-sided rectangle
// of fixed size.
void Planner::planGrid() {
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
    // Downtown is the crossing of the avenue along x with one of the two others, picked at random.
    downtown_ = Vec3(cols_[rng_.Range(0, 2) ? a : b].pos, 0, rows_[r].pos);
}

// Creates one block between each pair of neighbouring lines, then hands out the special uses. The
// gas station goes first while all blocks are free; parks and the construction site take blocks
// still marked Buildings, and alleys and bays go into what is left.
void Planner::planBlocks() {
    for (int j = 0; j + 1 < kRows; ++j) {
        for (int i = 0; i + 1 < kColumns; ++i) {
            Block b;
            b.i = i;
            b.j = j;
            // The block's rectangle runs from road edge to road edge, pavements included. The
            // pavement widths are kept per side because each side may border a different kind of
            // road.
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
        // The avenue's row lies strictly inside the grid, so both choices exist. With avRow 3,
        // block row 3 has the avenue on its south side and block row 2 has it on its north side,
        // and the forecourt is set to match.
        const int j = above ? avRow : avRow - 1;
        Block& g = blockAt(i, j);
        g.kind = BlockKind::GasStation;
        g.forecourt = above ? kSouth : kNorth;
    }
    // Parks spread over the city, then the construction site.
    for (int k = 0; k < 3; ++k) {
        for (int tries = 0; tries < 50; ++tries) {
            // Each park searches its own band of three block columns: 0 to 2, 3 to 5, then 6 up to
            // the last. This keeps the parks apart; one that finds no free block in 50 tries is
            // left out.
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
    // Shuffle the visiting order, so that the limits on alleys and bay groups do not favour the
    // blocks planned first.
    for (int k = n - 1; k > 0; --k) std::swap(order[k], order[rng_.Range(0, k + 1)]);
    int alleys = 0;
    for (int k : order) {
        Block& b = blocks_[static_cast<std::size_t>(k)];
        // Nine lanes at most. The rest of the list is walked through without further draws.
        if (b.kind != BlockKind::Buildings || alleys >= 9) continue;
        Alley a;
        a.block = k;
        a.alongZ = rng_.Range(0, 2) == 0;
        // Two lanes opening onto the same street from facing blocks would share a mouth.
        bool clash = false;
        for (const Alley& o : alleys_) {
            const Block& ob = blocks_[static_cast<std::size_t>(o.block)];
            // Lanes running in different directions open onto different streets, so they can't
            // clash. Two along z clash when their blocks share a column and sit in adjacent rows,
            // because both then open onto the row line between them.
            if (o.alongZ != a.alongZ) continue;
            if (a.alongZ && ob.i == b.i && std::abs(ob.j - b.j) == 1) clash = true;
            if (!a.alongZ && ob.j == b.j && std::abs(ob.i - b.i) == 1) clash = true;
        }
        // The block goes without a lane; the other direction is not tried. It stays a candidate
        // for parking bays below.
        if (clash) continue;
        const float mid = a.alongZ ? b.road.cx() : b.road.cz();
        a.pos = mid + rng_.Range(-6.0f, 6.0f);
        // The alley's index is taken before the push, so it names the entry about to be added. A
        // value of zero or more also marks the block as having a lane, which rules out bays.
        b.alley = static_cast<int>(alleys_.size());
        alleys_.push_back(a);
        ++alleys;
    }
    // Parking bays along one side of other building blocks.
    int bayGroups = 0;
    for (int k : order) {
        Block& b = blocks_[static_cast<std::size_t>(k)];
        if (b.kind != BlockKind::Buildings || b.alley >= 0 || bayGroups >= 12) continue;
        // Sides 0 and 1 are the south and north ones, running along x; 2 and 3 run along z. The
        // tests for side < 2 here and in bayRects depend on that numbering.
        const int side = rng_.Range(0, 4);
        const float len = side < 2 ? b.road.w() : b.road.d();
        // A group has an island before each bay and one more after the last, hence one island more
        // than bays.
        const float group = kBaysPerGroup * kBayLength + (kBaysPerGroup + 1) * kBayIsland;
        const float margin = b.pave[side < 2 ? kWest : kSouth] + 4;
        // Too short a side gets no bays. The check also keeps the random range below from having a
        // negative upper end.
        if (len < group + 2 * margin) continue;
        // Not across the street from a narrow lane's mouth: that is a junction.
        const float lo = side < 2 ? b.road.x0 : b.road.z0;
        // The block across the street on the chosen side. On the city's edge this gives a position
        // outside the grid, which matches no alley, so no mouths are collected.
        const int ni = side == kWest ? b.i - 1 : side == kEast ? b.i + 1 : b.i;
        const int nj = side == kSouth ? b.j - 1 : side == kNorth ? b.j + 1 : b.j;
        std::vector<float> mouths;
        for (const Alley& a : alleys_) {
            const Block& ob = blocks_[static_cast<std::size_t>(a.block)];
            // Only a lane at right angles to this side opens onto the street in between. Its
            // position is stored relative to the side's start, the same measure as bayStart.
            if (ob.i == ni && ob.j == nj && a.alongZ == (side < 2)) mouths.push_back(a.pos - lo);
        }
        for (int tries = 0; tries < 6; ++tries) {
            // With a side of 80, a group of 30 and a margin of 8, start falls between 8 and 42, so
            // the group ends at 72 at the latest.
            const float start = margin + rng_.Range(0.0f, len - group - 2 * margin);
            bool clear = true;
            // A mouth is refused within the group's length, widened at both ends by half a lane
            // and 10 m more. After six failed tries the block stays without bays.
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

// Builds the lane graph and the matching list of segments. Junctions become nodes first, then each
// alley adds a node on the two streets it joins, and lanes are laid between neighbouring nodes. An
// alley mouth therefore splits its street into two segments.
void Planner::planRoads() {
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
    // Kept in step with alleys_ by index: a is the end at the lower coordinate, b the end at the
    // higher one.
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
        // Alley stops were appended after the junctions, so they must be sorted into place before
        // neighbours are joined. Otherwise lanes would run past a mouth and double back.
        std::sort(stops.begin(), stops.end(),
                  [](const Stop& x, const Stop& y) { return x.c < y.c; });
        const float off = line.avenue ? kAvenueLaneOffset : kStreetLaneOffset;
        const float halfWidth = line.avenue ? 3.5f : 1.75f;
        const auto kind = line.avenue ? RoadGraph::LaneKind::Avenue : RoadGraph::LaneKind::Street;
        for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
            Segment s;
            s.vertical = vertical;
            s.at = line.pos;
            // The segment covers the stretch between the crossing roads, not from centre to
            // centre. Stops at 0 with half-width 5 and at 60 with half-width 3 give 5 to 57.
            s.c0 = stops[k].c + stops[k].half;
            s.c1 = stops[k + 1].c - stops[k + 1].half;
            s.avenue = line.avenue;
            auto pt = [&](float c, float lateral) {
                // Right of +z is +x; right of +x is -z.
                return vertical ? Vec3(line.pos + lateral, 0, c) : Vec3(c, 0, line.pos - lateral);
            };
            s.forward = g.addLane(stops[k].node, stops[k + 1].node, {pt(s.c0, off), pt(s.c1, off)},
                                  kind, halfWidth);
            // The opposite lane has both its nodes and its points swapped, and the offset negated,
            // so it runs back on the other side of the centre line.
            s.backward = g.addLane(stops[k + 1].node, stops[k].node,
                                   {pt(s.c1, -off), pt(s.c0, -off)}, kind, halfWidth);
            g.pairLanes(s.forward, s.backward);
            segments_.push_back(s);
        }
    };
    // Columns come before rows, and alleys last. planRoadDirt picks streets by their place in this
    // list, so another order would give another city for the same seed.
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

void Planner::planRoadDirt() {
    // A few streets under repair: mud across the whole road.
    std::vector<int> streets;
    for (int k = 0; k < static_cast<int>(segments_.size()); ++k) {
        const Segment& s = segments_[k];
        // More than 50 m is ample room: a patch's centre is at most 8 m from the middle and its
        // half-length at most 6 m, so it stays within 14 m of the middle and off the junctions.
        if (!s.narrow && !s.avenue && s.c1 - s.c0 > 50) streets.push_back(k);
    }
    for (int n = 0; n < 4 && !streets.empty(); ++n) {
        const int pick = rng_.Range(0, static_cast<int>(streets.size()));
        const Segment& s = segments_[streets[pick]];
        // Removing the pick keeps two patches off the same segment. The reference s stays good, as
        // it points into segments_ and not into this list.
        streets.erase(streets.begin() + pick);
        const float c = (s.c0 + s.c1) * 0.5f + rng_.Range(-8.0f, 8.0f);
        const float len = rng_.Range(8.0f, 12.0f);
        const Rect r = s.vertical
                           ? Rect{s.at - kStreetHalf, c - len / 2, s.at + kStreetHalf, c + len / 2}
                           : Rect{c - len / 2, s.at - kStreetHalf, c + len / 2, s.at + kStreetHalf};
        roadDirt_.push_back({r, s.vertical});
    }
}

// A block's inner lot, and the spots its parking bays give small vehicles.
void Planner::planLots(CityPlan& p) {
    for (Block& b : p.blocks) {
        const Rect& R = b.road;
        if (b.bays >= 0) {
            const std::vector<Rect> bays = bayRects(b);
            for (const Rect& bay : bays) {
                const Rect vis = bayDrawnRect(b, bay);
                // Facing along the lane next to this kerb (right-hand traffic), a little
                // turned out towards it and nearer the road than the back of the bay: Up
                // alone pulls out, clear of the islands' bollards.
                const Vec3 out = sideNormal(b.bays);
                const Vec3 along = glm::cross(-out, Vec3(0, 1, 0));
                const float turn = kBayPullOut * kDeg2Rad;
                const Vec3 dir = along * std::cos(turn) + out * std::sin(turn);
                const float edge = b.bays == kSouth   ? R.z0
                                   : b.bays == kNorth ? R.z1
                                   : b.bays == kWest  ? R.x0
                                                      : R.x1;
                // Centred along the bay, but across it the position is measured inwards from the
                // road edge. Subtracting out times the distance moves into the block whichever
                // side it is.
                Vec3 at(vis.cx(), kSpawnHeight, vis.cz());
                if (b.bays < 2)
                    at.z = edge - out.z * kBaySpawnIn;
                else
                    at.x = edge - out.x * kBaySpawnIn;
                p.smallSpots.push_back({at, dir});
            }
            // The bays are cut out of the block behind the kerb, so the lot has to start further
            // in by their depth. This has to come before the lot is computed.
            b.pave[b.bays] += kBayDepth;
        }
        b.lot = {R.x0 + b.pave[kWest], R.z0 + b.pave[kSouth], R.x1 - b.pave[kEast],
                 R.z1 - b.pave[kNorth]};
        // The places a menu view looks at first.
        if (b.kind == BlockKind::Park || b.kind == BlockKind::Construction) {
            p.menuPlaces.push_back(Vec3(b.lot.cx(), 0, b.lot.cz()));
        } else if (b.kind == BlockKind::GasStation) {
            // The canopy's middle.
            const bool south = b.forecourt == kSouth;
            const float front = south ? R.z0 : R.z1;
            const float s = south ? 1.0f : -1.0f;
            const float x0 = R.x0 + 7, x1 = R.x1 - 7;
            p.menuPlaces.push_back(Vec3((x0 + x1) / 2, 0, front + s * 11));
        }
    }
}

// Lists every candidate position in a fixed order and draws nothing at random; the draw functions
// below pick from these lists.
void Planner::planSpots(CityPlan& plan) {
    // Big spots: along every street and avenue lane, clear of the junctions and the mud.
    for (const Segment& s : plan.segments) {
        if (s.narrow) continue;
        for (int dirSign = -1; dirSign <= 1; dirSign += 2) {
            // An avenue has two rows of spots on each side of its centre line, a street has one.
            const std::vector<float> laterals =
                s.avenue ? std::vector<float>{1.75f, 5.25f} : std::vector<float>{kStreetLaneOffset};
            for (float lat : laterals) {
                const float len = s.c1 - s.c0;
                // As many spots as fit with a clearance at both ends. If 2.5 steps are usable, n
                // is 3, they span 2 steps, and the spare half step is shared equally between the
                // ends.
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
                        // The sign of lateral is flipped for roads along x, as in planRoads, so
                        // that spots sit on the same side as the lane going their way.
                        p = Vec3(c, kSpawnHeight, s.at - lateral);
                        d = Vec3(static_cast<float>(dirSign), 0, 0);
                    }
                    bool clear = true;
                    for (const RoadDirt& r : plan.roadDirt)
                        if (distanceToRect(r.r, p.x, p.z) < 9) clear = false;
                    if (clear) plan.bigSpots.push_back({p, d});
                }
            }
        }
    }
    // Small spots: the parking bays (planned with the lots), then along the narrow lanes the
    // way they are driven.
    for (const Segment& s : plan.segments) {
        if (!s.narrow) continue;
        // Spots keep 9 m from both mouths and 11 m from each other. A lane from 0 to 40 gives 9,
        // 20 and 31; the last falls exactly on the limit, and the small tolerance keeps rounding
        // from dropping it.
        for (float c = s.c0 + 9; c <= s.c1 - 9 + 0.01f; c += 11) {
            const float dirSign = s.oneWay;
            const Vec3 p = s.vertical ? Vec3(s.at, kSpawnHeight, c) : Vec3(c, kSpawnHeight, s.at);
            const Vec3 d = s.vertical ? Vec3(0, 0, dirSign) : Vec3(dirSign, 0, 0);
            plan.smallSpots.push_back({p, d});
        }
    }
    // Finish spots: one or two along every street and avenue long enough, clear of the mud.
    for (const Segment& s : plan.segments) {
        if (s.narrow) continue;
        const float len = s.c1 - s.c0;
        if (len < 24) continue;
        const int n = len > 48 ? 2 : 1;
        for (int k = 0; k < n; ++k) {
            // Divides the road evenly: one spot lies at the middle, two at the thirds. A 60 m
            // segment gets them 20 m and 40 m from its start, on the centre line.
            const float c = s.c0 + len * static_cast<float>(k + 1) / (n + 1);
            const Vec3 p = s.vertical ? Vec3(s.at, 0, c) : Vec3(c, 0, s.at);
            bool clear = true;
            for (const RoadDirt& r : plan.roadDirt)
                if (distanceToRect(r.r, p.x, p.z) < 8) clear = false;
            if (clear) plan.finishSpots.push_back(p);
        }
    }
}

// Fisher-Yates shuffle, working down from the end. Each element is swapped with one at or before
// it, itself included, which makes every order equally likely. Lists of zero or one element use no
// draws.
template <typename T>
void shuffle(std::vector<T>& v, Random& rng) {
    for (int k = static_cast<int>(v.size()) - 1; k > 0; --k)
        std::swap(v[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(rng.Range(0, k + 1))]);
}

}  // namespace

namespace cityplan {

// Trims the bay to the block's road edge. bayRects lets each bay reach 1 m out into the road, and
// that strip is left off here. The bay must come from the same block.
Rect bayDrawnRect(const Block& b, const Rect& bay) {
    const Rect& R = b.road;
    Rect vis = bay;
    if (b.bays == kSouth) vis.z0 = R.z0;
    if (b.bays == kNorth) vis.z1 = R.z1;
    if (b.bays == kWest) vis.x0 = R.x0;
    if (b.bays == kEast) vis.x1 = R.x1;
    return vis;
}

// The bays of one block in order of rising coordinate, or an empty list if it has none. Bay k
// starts at bayStart plus one island plus k times a bay and an island, measured from the block's
// west or south road edge.
std::vector<Rect> bayRects(const Block& b) {
    std::vector<Rect> bays;
    if (b.bays < 0) return bays;
    const Rect& R = b.road;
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
    }
    return bays;
}

}  // namespace cityplan

CityPlan planCity(std::uint32_t seed) {
    return Planner(seed).plan();
}

// Picks the spawn points at random, small-vehicle spots first and big ones after them. The plan's
// lists are copied before shuffling, so one plan can be drawn from repeatedly.
std::vector<SpawnSpot> drawSpawnSpots(const CityPlan& plan, Random& rng) {
    std::vector<SpawnSpot> big = plan.bigSpots, small = plan.smallSpots;
    shuffle(big, rng);
    shuffle(small, rng);
    const int bigCount = kCitySpawnPoints - kCitySmallSpawnPoints;
    // A shortage is logged but not fatal: the loops below stop at the end of each list, and the
    // caller gets fewer points than kCitySpawnPoints.
    if (static_cast<int>(small.size()) < kCitySmallSpawnPoints ||
        static_cast<int>(big.size()) < bigCount)
        Log::error("City: too few spawn spots (" + std::to_string(small.size()) + " small, " +
                   std::to_string(big.size()) + " big)");
    std::vector<SpawnSpot> out;
    for (int k = 0; k < kCitySmallSpawnPoints && k < static_cast<int>(small.size()); ++k)
        out.push_back(small[static_cast<std::size_t>(k)]);
    for (int k = 0; k < bigCount && k < static_cast<int>(big.size()); ++k)
        out.push_back(big[static_cast<std::size_t>(k)]);
    return out;
}

// Up to kCityFinishPoints different finish positions in random order. With too few candidates it
// logs an error and returns them all.
std::vector<Vec3> drawFinishSpots(const CityPlan& plan, Random& rng) {
    std::vector<Vec3> spots = plan.finishSpots;
    shuffle(spots, rng);
    if (static_cast<int>(spots.size()) < kCityFinishPoints)
        Log::error("City: too few finish spots (" + std::to_string(spots.size()) + ")");
    if (static_cast<int>(spots.size()) > kCityFinishPoints) spots.resize(kCityFinishPoints);
    return spots;
}

// How far a sphere can travel from a point along dir before touching a box, or reach if nothing is
// in the way. The result is in multiples of dir, so dir must have unit length for it to be metres.
float castAgainstBoxes(std::span<const Bounds> boxes, const Vec3& from, const Vec3& dir,
                       float radius, float reach) {
    float best = reach;
    for (const Bounds& b : boxes) {
        // Slabs of the box grown by the radius: near enough to a swept sphere here.
        float t0 = 0, t1 = best;
        bool miss = false;
        for (int k = 0; k < 3 && !miss; ++k) {
            const float lo = b.min[k] - radius, hi = b.max[k] + radius;
            // Nearly parallel to this pair of faces: dividing would blow up, so it is enough to
            // ask whether the start lies between them.
            if (std::fabs(dir[k]) < 1e-6f) {
                miss = from[k] < lo || from[k] > hi;
                continue;
            }
            // Distances to the two faces, swapped when travelling in the negative direction. From
            // 0 along +x, a box from 10 to 14 with radius 0.6 is entered at 9.4 and left at 14.6.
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

// Height of the tallest box lying wholly below the point, or 0 for the ground. Boxes that reach
// above the point are ignored, even if it is inside them.
float topOfBoxesBelow(std::span<const Bounds> boxes, const Vec3& p) {
    float top = 0;
    for (const Bounds& b : boxes)
        if (p.x >= b.min.x && p.x <= b.max.x && p.z >= b.min.z && p.z <= b.max.z && b.max.y <= p.y)
            top = std::max(top, b.max.y);
    return top;
}

std::vector<Vec3> chooseMenuPoints(const CityPlan& plan, std::span<const Bounds> boxes) {
    // The menu camera orbits a point from behind and above it, turned 35 degrees off the
    // point's heading or off north, depending on how the view was entered. Every point
    // faces north so the two agree, and the points are chosen where that view is open.
    // Judged against the builder's own boxes, not the physics world: a caller's build scope
    // may keep the colliders asleep until later, and the choice must not depend on that.
    constexpr float kReach = 60;  // (m) the view's distance with room to spare
    // Rates a point from 0 to 1 by how open the view to the camera is, averaged over nine
    // directions around the expected one. Open ground with nothing in reach gives 1.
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
                const float d = castAgainstBoxes(boxes, pivot, back, 0.6f, kReach);
                // Roofs just under the line of sight fill the picture: count them too.
                int low = 0, samples = 0;
                for (float t = 12; t <= 48; t += 6, ++samples) {
                    const Vec3 q = pivot + back * t;
                    // The ground counts as height 0 but does not trip this by itself: the lowest
                    // sample, 12 m out at 15 degrees, is about 10.1 m up.
                    if (q.y - topOfBoxesBelow(boxes, q) < 9) ++low;
                }
                // A ray blocked at 30 of 60 m with 2 of its 7 samples low over roofs adds 0.5
                // times 5/7, about 0.36.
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
    for (const Vec3& p : plan.menuPlaces) special.push_back({p, score(p)});
    // Downtown is an avenue crossing, so the loop below lists it a second time. The spacing test
    // in take drops the copy once the first is chosen.
    special.push_back({plan.downtown, score(plan.downtown)});
    for (int i = 0; i < kColumns; ++i)
        for (int j = 0; j < kRows; ++j) {
            const Vec3 p(plan.cols[i].pos, 0, plan.rows[j].pos);
            const bool edge = i == 0 || j == 0 || i == kColumns - 1 || j == kRows - 1;
            (plan.cols[i].avenue && plan.rows[j].avenue ? special : plain)
                .push_back({p, score(p), edge});
        }
    for (const Segment& sg : plan.segments) {
        if (sg.narrow) continue;
        const float c = (sg.c0 + sg.c1) * 0.5f;
        const Vec3 p = sg.vertical ? Vec3(sg.at, 0, c) : Vec3(c, 0, sg.at);
        // Comparing floats exactly works here because each segment's position was copied straight
        // from its grid line.
        const bool edge = sg.at == plan.cols.front().pos || sg.at == plan.cols.back().pos ||
                          sg.at == plan.rows.front().pos || sg.at == plan.rows.back().pos;
        plain.push_back({p, score(p), edge});
    }
    // Best first, with equal scores left in the order they were added, so ties are settled the
    // same way each time. The special list is not sorted and is taken in its own order.
    std::stable_sort(plain.begin(), plain.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    std::vector<Vec3> chosen;
    int edges = 0;
    // Adds candidates from one list until the menu is full, skipping those that score too low, lie
    // too near a chosen point, or exceed the allowance of ring-road points. The edge count carries
    // over between calls.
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
    // Each later pass over the plain list lowers the demands on score or spacing to fill what
    // remains. Points already taken are at distance 0 from themselves, so they can't be added
    // twice. The last pass accepts any score and in effect has no limit on ring-road points.
    take(special, 0.8f, 50, 0);
    take(plain, 0.9f, 90, 3);
    take(plain, 0.8f, 60, 3);
    take(plain, 0.0f, 40, kCityMenuPoints);
    if (static_cast<int>(chosen.size()) < kCityMenuPoints)
        Log::error("City: only " + std::to_string(chosen.size()) + " menu camera points");
    return chosen;
}

}  // namespace tv
