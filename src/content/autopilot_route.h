/*
 * Fits a RoadGraph to the AutopilotRoutes interface, with and without points to avoid.
 */
#pragma once
// The autopilot's routes over the city's road graph.
#include <memory>

#include "content/road_graph.h"
#include "gameplay/Autopilot.h"

namespace tv {

class RoadGraphRoutes : public AutopilotRoutes {
  public:
    explicit RoadGraphRoutes(std::shared_ptr<const RoadGraph> graph) : graph_(std::move(graph)) {}
    std::vector<Vec3> route(const Vec3& from, const Vec3& heading, const Vec3& to,
                            bool small) const override;
    std::vector<Vec3> route(const Vec3& from, const Vec3& heading, const Vec3& to, bool small,
                            const std::vector<Vec3>& avoid) const override;

  private:
    // Shared, so the graph stays alive as long as this object; null is accepted and gives empty
    // routes.
    std::shared_ptr<const RoadGraph> graph_;
};

}  // namespace tv
