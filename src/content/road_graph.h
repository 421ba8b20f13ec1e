#pragma once
// The city's roads as a driver sees them: junction nodes, and directed lanes between them
// whose points run along the lane centre. Routes are found over lanes (turns happen only at
// junctions, never a U-turn), so a route is a line a vehicle can follow as it stands.
#include <optional>
#include <vector>

#include "platform/math.h"

namespace tv {

class RoadGraph {
  public:
    enum class LaneKind { Street, Avenue, Narrow };

    struct Node {
        Vec3 position{0};
        std::vector<int> outgoing;  // lane ids that start here
        std::vector<int> incoming;  // lane ids that end here
    };

    struct Lane {
        int from = -1, to = -1;  // node ids
        std::vector<Vec3>
            points;  // lane centre, from the junction edge at `from` to the one at `to`
        float halfWidth = 1.75f;  // (m) drivable room either side of the centre line
        LaneKind kind = LaneKind::Street;
        float length = 0;  // (m) along points
        int reverse = -1;  // the lane of the same road that runs the other way, if any
    };

    // Where a point meets a lane: the nearest point of the lane's centre line.
    struct LanePoint {
        int lane = -1;
        float along = 0;     // (m) from the lane's first point
        float distance = 0;  // (m) from the queried point, in the ground plane
        Vec3 point{0};
        Vec3 direction{0, 0, 1};
    };

    struct RouteOptions {
        // When set, the start lane must run within 80 degrees of it (a vehicle's forward).
        std::optional<Vec3> heading;
        // Narrow lanes fit only small vehicles; start and goal lanes are always allowed.
        bool allowNarrow = false;
        // (m) how far from a lane a start or goal may lie.
        float maxSnap = 12;
        // Spots to keep away from (vehicles standing in the road): a lane whose centre passes
        // within `avoidReach` of one costs `avoidCost` metres more per spot, and a road with
        // both its lanes taken `blockedCost` more.
        std::vector<Vec3> avoid;
        float avoidReach = 2.3f;
        float avoidCost = 60;
        float blockedCost = 240;
    };

    int addNode(const Vec3& position);
    // A lane along `points` from node `from` to node `to`; returns its id, or -1 (logged)
    // for unknown nodes or fewer than two points.
    int addLane(int from, int to, std::vector<Vec3> points, LaneKind kind, float halfWidth);
    // Marks two lanes as the two directions of one road.
    void pairLanes(int a, int b);

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Lane>& lanes() const { return lanes_; }

    // Nearest lane to p (ground plane); lane -1 when none lies within maxDistance.
    LanePoint nearestLane(const Vec3& p, float maxDistance = 1e9f,
                          const std::optional<Vec3>& heading = {}, bool allowNarrow = true) const;

    // Lane-centre polyline from the lane nearest `from` to the lane point nearest `to`: the
    // first point is `from` projected on its lane, the last `to` projected on its lane, with
    // every junction turn in between drawn as a short curve. Empty when there is no way.
    std::vector<Vec3> route(const Vec3& from, const Vec3& to, const RouteOptions& opt) const;
    std::vector<Vec3> route(const Vec3& from, const Vec3& to) const {
        return route(from, to, RouteOptions{});
    }

    // Points of the turn from the end of lane a into the start of lane b (both ends
    // included); empty when b does not start where a ends.
    std::vector<Vec3> turn(int a, int b) const;

    // Length of a polyline in the ground plane.
    static float length(const std::vector<Vec3>& polyline);

  private:
    std::vector<Node> nodes_;
    std::vector<Lane> lanes_;
};

}  // namespace tv
