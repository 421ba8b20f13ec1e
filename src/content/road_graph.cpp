/*
 * Stores a city's directed lanes and finds driving lines over them. Nodes and lanes are appended
 * and never removed, so an id is an index into nodes_ or lanes_; lanes need their nodes first, and
 * pairing needs both lanes. A route snaps its two ends to lane centres, runs a shortest-path
 * search over the lanes, then stitches the chosen pieces of lane and the turns between them into
 * one polyline. Distances are measured in the ground plane, while heights are carried along by
 * interpolation.
 */
#include "content/road_graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "platform/log.h"

namespace tv {

namespace {

// The y of the resulting Vec2 is the world's z.
Vec2 flat(const Vec3& v) {
    return {v.x, v.z};
}

// For unit vectors this is the sine of the angle between them, so it is near zero both when they
// agree and when they are opposed.
float cross2(const Vec2& a, const Vec2& b) {
    return a.x * b.y - a.y * b.x;
}

// Nearest point of segment ab to p in the ground plane; t in [0, 1].
float projectOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, float* distance) {
    const Vec2 ab = flat(b) - flat(a);
    const float len2 = glm::dot(ab, ab);
    // A segment with no ground length would divide by zero; t = 0 makes its first point the
    // nearest one.
    float t = len2 > 0 ? glm::dot(flat(p) - flat(a), ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    *distance = glm::length(flat(a) + ab * t - flat(p));
    return t;
}

// Point of a lane at a distance along it, and the direction there.
Vec3 pointAlong(const RoadGraph::Lane& lane, float along, Vec3* dir) {
    // Spends the distance segment by segment: with points at x = 0, 10 and 15, along = 12 uses up
    // 10, then goes 2 / 5 of the second segment to x = 12. The last segment takes whatever
    // remains, clamped, so overshooting gives the lane's end.
    float left = along;
    for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
        const Vec3 a = lane.points[i], b = lane.points[i + 1];
        const float seg = glm::length(flat(b) - flat(a));
        if (left <= seg || i + 2 == lane.points.size()) {
            // Divided by the ground length, so on a slope the ground part has length one and the
            // whole vector is longer.
            if (dir) *dir = seg > 0 ? (b - a) / seg : Vec3(0, 0, 1);
            return seg > 0 ? a + (b - a) * std::clamp(left / seg, 0.0f, 1.0f) : a;
        }
        left -= seg;
    }
    if (dir) *dir = Vec3(0, 0, 1);
    return lane.points.front();
}

void appendPoint(std::vector<Vec3>& out, const Vec3& p) {
    // Lane ends, turn ends and cut points often coincide; dropping a point within 1 cm of the last
    // keeps zero-length steps out of the route. Height is not compared.
    if (!out.empty() && glm::length(flat(out.back()) - flat(p)) < 0.01f) return;
    out.push_back(p);
}

// Lane points from `along` to the end (inclusive of both).
void appendTail(std::vector<Vec3>& out, const RoadGraph::Lane& lane, float along) {
    appendPoint(out, pointAlong(lane, along, nullptr));
    float acc = 0;
    for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
        acc += glm::length(flat(lane.points[i + 1]) - flat(lane.points[i]));
        // Only corners strictly past the cut are added, since the cut point itself is already in.
        if (acc > along) appendPoint(out, lane.points[i + 1]);
    }
}

// Lane points from the start up to `along`.
void appendHead(std::vector<Vec3>& out, const RoadGraph::Lane& lane, float along) {
    appendPoint(out, lane.points.front());
    float acc = 0;
    for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
        acc += glm::length(flat(lane.points[i + 1]) - flat(lane.points[i]));
        if (acc < along) appendPoint(out, lane.points[i + 1]);
    }
    // The cut point closes the line. With along = 0 it matches the first point and is dropped.
    appendPoint(out, pointAlong(lane, along, nullptr));
}

}  // namespace

float RoadGraph::length(const std::vector<Vec3>& polyline) {
    float total = 0;
    for (std::size_t i = 1; i < polyline.size(); ++i)
        total += glm::length(flat(polyline[i]) - flat(polyline[i - 1]));
    return total;
}

int RoadGraph::addNode(const Vec3& position) {
    nodes_.push_back(Node{position, {}, {}});
    return static_cast<int>(nodes_.size()) - 1;
}

int RoadGraph::addLane(int from, int to, std::vector<Vec3> points, LaneKind kind, float halfWidth) {
    const int n = static_cast<int>(nodes_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || points.size() < 2) {
        Log::warning("RoadGraph: lane skipped (unknown node or fewer than two points)");
        return -1;
    }
    Lane lane;
    lane.from = from;
    lane.to = to;
    lane.points = std::move(points);
    lane.kind = kind;
    lane.halfWidth = halfWidth;
    // Measured from lane.points because the parameter has been moved from by now.
    lane.length = length(lane.points);
    lanes_.push_back(std::move(lane));
    const int id = static_cast<int>(lanes_.size()) - 1;
    nodes_[from].outgoing.push_back(id);
    nodes_[to].incoming.push_back(id);
    return id;
}

void RoadGraph::pairLanes(int a, int b) {
    const int n = static_cast<int>(lanes_.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return;
    lanes_[a].reverse = b;
    lanes_[b].reverse = a;
}

RoadGraph::LanePoint RoadGraph::nearestLane(const Vec3& p, float maxDistance,
                                            const std::optional<Vec3>& heading,
                                            bool allowNarrow) const {
    LanePoint best;
    // The limit doubles as the best distance so far and shrinks with each hit. With no hit it is
    // returned unchanged, so callers must test lane, not distance.
    best.distance = maxDistance;
    Vec2 h(0);
    if (heading) {
        h = flat(*heading);
        const float hl = glm::length(h);
        if (hl > 1e-6f) h /= hl;
    }
    const float minCos = 0.17f;  // within 80 degrees
    for (int id = 0; id < static_cast<int>(lanes_.size()); ++id) {
        const Lane& lane = lanes_[id];
        if (!allowNarrow && lane.kind == LaneKind::Narrow) continue;
        float acc = 0;
        for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
            const Vec3 a = lane.points[i], b = lane.points[i + 1];
            const float seg = glm::length(flat(b) - flat(a));
            float d = 0;
            const float t = projectOnSegment(a, b, p, &d);
            // Equal distances pass, so the later lane or segment wins a tie and a point exactly at
            // the limit still counts. Segments without ground length have no direction and are
            // passed over.
            if (d <= best.distance && seg > 0) {
                const Vec3 dir = (b - a) / seg;
                // A heading that is almost vertical or zero was not normalised above; its short
                // ground part switches the direction test off instead of rejecting every lane.
                if (!heading || glm::length(h) < 0.5f || glm::dot(flat(dir), h) >= minCos) {
                    best.lane = id;
                    best.distance = d;
                    best.along = acc + t * seg;
                    best.point = a + (b - a) * t;
                    best.direction = dir;
                }
            }
            acc += seg;
        }
    }
    return best;
}

std::vector<Vec3> RoadGraph::turn(int a, int b) const {
    const int n = static_cast<int>(lanes_.size());
    if (a < 0 || b < 0 || a >= n || b >= n) return {};
    const Lane& la = lanes_[a];
    const Lane& lb = lanes_[b];
    if (la.to != lb.from) return {};
    const Vec3 p0 = la.points.back();
    const Vec3 p2 = lb.points.front();
    const Vec2 d0 = glm::normalize(flat(la.points.back()) - flat(la.points[la.points.size() - 2]));
    const Vec2 d2 = glm::normalize(flat(lb.points[1]) - flat(lb.points[0]));
    const float c = cross2(d0, d2);
    // Below 0.1 the directions are within about 6 degrees of parallel, where the crossing of their
    // lines is far off or undefined, so the ends are joined straight.
    if (std::fabs(c) < 0.1f) return {p0, p2};
    // Corner where the two lane lines meet; the curve bends towards it.
    const Vec2 w = flat(p2) - flat(p0);
    const float t = cross2(w, d2) / c;
    const float s = cross2(w, d0) / c;
    if (t <= 0 || s <= 0) return {p0, p2};
    const Vec2 k = flat(p0) + d0 * t;
    const Vec3 p1(k.x, (p0.y + p2.y) * 0.5f, k.y);
    std::vector<Vec3> out;
    constexpr int kSteps = 6;
    for (int i = 0; i <= kSteps; ++i) {
        const float u = static_cast<float>(i) / kSteps;
        out.push_back((1 - u) * (1 - u) * p0 + 2 * (1 - u) * u * p1 + u * u * p2);
    }
    return out;
}

std::vector<Vec3> RoadGraph::route(const Vec3& from, const Vec3& to,
                                   const RouteOptions& opt) const {
    const LanePoint start = nearestLane(from, opt.maxSnap, opt.heading, true);
    // A big vehicle ends on a lane it fits, unless only a narrow one is near the goal.
    bool goalNarrow = opt.allowNarrow;
    LanePoint nearestGoal = nearestLane(to, opt.maxSnap, {}, goalNarrow);
    if (nearestGoal.lane < 0 && !goalNarrow) {
        goalNarrow = true;
        nearestGoal = nearestLane(to, opt.maxSnap, {}, true);
    }
    if (start.lane < 0 || nearestGoal.lane < 0) return {};

    // Every lane about as close to the goal as the nearest one may end the route (a
    // finish on a street's centre line is met by either direction).
    const int laneCount = static_cast<int>(lanes_.size());
    // -1 marks a lane that cannot end the route; the tests below rely on real distances never
    // being negative.
    std::vector<float> goalAlong(laneCount, -1);
    const float goalSlack = 2.5f;
    for (int id = 0; id < laneCount; ++id) {
        const Lane& lane = lanes_[id];
        if (!goalNarrow && lane.kind == LaneKind::Narrow) continue;
        // If the nearest lane is 1 m from the goal, lanes up to 3.5 m away get an end point too,
        // each at its own closest spot.
        float acc = 0, bestD = nearestGoal.distance + goalSlack, bestAlong = -1;
        for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
            const float seg = glm::length(flat(lane.points[i + 1]) - flat(lane.points[i]));
            float d = 0;
            const float t = projectOnSegment(lane.points[i], lane.points[i + 1], to, &d);
            if (d <= bestD) {
                bestD = d;
                bestAlong = acc + t * seg;
            }
            acc += seg;
        }
        goalAlong[id] = bestAlong;
    }

    // What the spots to keep away from add to a lane: all of them when driven through, the
    // ones short of the goal when it ends the route.
    std::vector<float> penalty, penaltyToGoal;
    if (!opt.avoid.empty()) {
        std::vector<int> taken(laneCount, 0), takenToGoal(laneCount, 0);
        for (int id = 0; id < laneCount; ++id) {
            const Lane& lane = lanes_[id];
            for (const Vec3& spot : opt.avoid) {
                float acc = 0;
                for (std::size_t i = 0; i + 1 < lane.points.size(); ++i) {
                    const float seg = glm::length(flat(lane.points[i + 1]) - flat(lane.points[i]));
                    float d = 0;
                    const float t = projectOnSegment(lane.points[i], lane.points[i + 1], spot, &d);
                    if (d < opt.avoidReach) {
                        ++taken[id];
                        // A spot up to 1 m beyond the goal point still counts as in the way of
                        // stopping there.
                        if (goalAlong[id] >= 0 && acc + t * seg < goalAlong[id] + 1)
                            ++takenToGoal[id];
                        // One spot counts once per lane, even when several segments pass near it.
                        break;
                    }
                    acc += seg;
                }
            }
        }
        penalty.assign(laneCount, 0);
        penaltyToGoal.assign(laneCount, 0);
        for (int id = 0; id < laneCount; ++id) {
            const int back = lanes_[id].reverse;
            // The surcharge needs spots on both directions. With the default costs, one spot on
            // each lane adds 60 + 240 = 300 m to either; a spot on this lane alone adds 60.
            const bool road = back >= 0 && taken[back] > 0;
            penalty[id] =
                opt.avoidCost * float(taken[id]) + (road && taken[id] ? opt.blockedCost : 0);
            penaltyToGoal[id] = opt.avoidCost * float(takenToGoal[id]) +
                                (road && takenToGoal[id] ? opt.blockedCost : 0);
        }
    }
    auto extra = [&](const std::vector<float>& p, int id) { return p.empty() ? 0.0f : p[id]; };

    std::vector<Vec3> out;
    const Lane& sl = lanes_[start.lane];
    float best = std::numeric_limits<float>::infinity();
    bool direct = false;
    // Fails for a lane without an end point (-1) and for a goal behind the start, which has to be
    // reached by driving round.
    if (goalAlong[start.lane] >= start.along) {
        best = goalAlong[start.lane] - start.along;
        direct = true;
    }

    // Dijkstra over lanes; cost is metres driven up to a lane's first point.
    const float inf = std::numeric_limits<float>::infinity();
    // A lane's own length and penalty are not in its cost; they are added on leaving it or on
    // ending in it, because an ending lane is driven only in part.
    std::vector<float> cost(laneCount, inf);
    constexpr int kFromStart = -2;
    std::vector<int> prev(laneCount, -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    auto allowed = [&](int prevLane, int next) {
        // An unpaired lane has reverse -1, which matches no id, so nothing is ruled out for it.
        if (next == lanes_[prevLane].reverse) return false;
        return opt.allowNarrow || lanes_[next].kind != LaneKind::Narrow || goalAlong[next] >= 0;
    };
    const float startLeft = sl.length - start.along;
    // The start lane itself keeps an infinite cost, so a loop may enter it again from its first
    // point to reach a goal behind the start.
    for (int next : nodes_[sl.to].outgoing) {
        if (!allowed(start.lane, next)) continue;
        const float c = startLeft + length(turn(start.lane, next));
        if (c < cost[next]) {
            cost[next] = c;
            prev[next] = kFromStart;
            open.push({c, next});
        }
    }
    int bestGoal = -1;
    while (!open.empty()) {
        auto [c, id] = open.top();
        open.pop();
        // A cheaper way in pushes a second entry and leaves the old one queued; this discards the
        // outdated one.
        if (c > cost[id]) continue;
        // Entries come out cheapest first, so nothing still queued can beat the best finish.
        if (c >= best) break;
        if (goalAlong[id] >= 0 && c + extra(penaltyToGoal, id) + goalAlong[id] < best) {
            best = c + extra(penaltyToGoal, id) + goalAlong[id];
            bestGoal = id;
            direct = false;
        }
        const Lane& lane = lanes_[id];
        for (int next : nodes_[lane.to].outgoing) {
            if (!allowed(id, next)) continue;
            // For example, 40 m so far, a 100 m lane with one spot at 60 and an 8 m turn make 208
            // for the next lane.
            const float nc = c + extra(penalty, id) + lane.length + length(turn(id, next));
            if (nc < cost[next]) {
                cost[next] = nc;
                prev[next] = id;
                open.push({nc, next});
            }
        }
    }

    if (direct) {
        appendPoint(out, start.point);
        float acc = 0;
        for (std::size_t i = 0; i + 1 < sl.points.size(); ++i) {
            acc += glm::length(flat(sl.points[i + 1]) - flat(sl.points[i]));
            if (acc > start.along && acc < goalAlong[start.lane])
                appendPoint(out, sl.points[i + 1]);
        }
        appendPoint(out, pointAlong(sl, goalAlong[start.lane], nullptr));
        // Start and goal on the same spot merge into one point; repeating it keeps a direct route
        // at two points or more.
        if (out.size() == 1) out.push_back(out.front());
        return out;
    }
    if (bestGoal < 0) return {};

    std::vector<int> chain;
    // Walks back from the goal lane to the one entered from the start, hence the reversal below.
    // The size check ends the walk should the links ever form a loop.
    for (int id = bestGoal;; id = prev[id]) {
        chain.push_back(id);
        if (prev[id] == kFromStart) break;
        if (prev[id] < 0 || chain.size() > lanes_.size()) return {};
    }
    std::reverse(chain.begin(), chain.end());

    appendTail(out, sl, start.along);
    int last = start.lane;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // Each turn begins where the previous piece ended, and appendPoint drops that shared
        // point.
        for (const Vec3& p : turn(last, chain[i])) appendPoint(out, p);
        const Lane& lane = lanes_[chain[i]];
        if (i + 1 == chain.size()) {
            appendHead(out, lane, goalAlong[chain[i]]);
        } else {
            for (const Vec3& p : lane.points) appendPoint(out, p);
        }
        last = chain[i];
    }
    return out;
}

}  // namespace tv
