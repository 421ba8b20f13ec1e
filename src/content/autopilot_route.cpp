/*
 * Passes route requests on to the RoadGraph: `small` becomes allowNarrow, and one overload also
 * hands over points to avoid. Without a graph both return an empty list, so callers must expect a
 * route with no points.
 */
#include "content/autopilot_route.h"

namespace tv {

std::vector<Vec3> RoadGraphRoutes::route(const Vec3& from, const Vec3& heading, const Vec3& to,
                                         bool small) const {
    if (!graph_) return {};
    RoadGraph::RouteOptions opt;
    opt.heading = heading;
    opt.allowNarrow = small;
    return graph_->route(from, to, opt);
}

std::vector<Vec3> RoadGraphRoutes::route(const Vec3& from, const Vec3& heading, const Vec3& to,
                                         bool small, const std::vector<Vec3>& avoid) const {
    if (!graph_) return {};
    RoadGraph::RouteOptions opt;
    opt.heading = heading;
    opt.allowNarrow = small;
    opt.avoid = avoid;
    return graph_->route(from, to, opt);
}

}  // namespace tv
