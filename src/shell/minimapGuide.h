#pragma once
// What the minimap shows of the way to the finish: the route along the streets from the
// driven vehicle to the trip's finish, drawn as a line under the map's markers and found
// again when the vehicle leaves it, and, while the finish lies outside the map, a marker
// held at the map's edge that points the way to it.
#include <memory>
#include <vector>

#include "content/road_graph.h"
#include "platform/scene.h"

namespace tv {

class Renderer;
class minimapCamera;
class spawner;

class minimapGuide : public ComponentT<minimapGuide> {
  public:
    Ref<minimapCamera> miniCam;     // its target is the driven vehicle
    Ref<spawner> Spawner;           // the finish (finInd.target) and the vehicle's size
    Ref<GameObject> edgeMarker;     // on the minimap's layer, pointing along its forward
    Ref<Renderer> routeLine;        // on the minimap's layer; its mesh is rebuilt here
    Ref<GameObject> vehicleMarker;  // the driven vehicle on the map, along its heading
    std::shared_ptr<const RoadGraph> roads;

    static constexpr float kOffRoute = 9;         // (m) this far from the line, the vehicle left it
    static constexpr float kOffRouteTime = 0.4f;  // (s) ... for this long
    static constexpr float kWrongWayTime = 1.5f;  // (s) driving against the line this long
    static constexpr float kRetry = 1.0f;         // (s) between two searches for a way
    static constexpr float kEdgeInset = 10;   // (m) the edge marker's centre from the map's edge
    static constexpr float kLineHeight = 78;  // under the locators (80) and the edge marker
    static constexpr float kMarkerHeight = 82;
    static constexpr float kLineHalfWidth = 1.8f;  // (m) about 3 pixels of the map

    // The route as it stands, from where the vehicle joined it to the finish.
    const std::vector<Vec3>& route() const { return route_; }
    // Routes found this trip, the first one included.
    int routesFound() const { return found_; }

    void OnDisable() override;
    void LateUpdate() override;
    void OnCloned(const CloneMap& m) override;

  private:
    void hideAll();
    bool findRoute(GameObject& vehicle, const Vec3& finish);
    void followRoute(GameObject& vehicle, float dt);
    void drawLine(const Vec3& from);
    void placeEdgeMarker(const Vec3& vehicle, const Vec3& finish);

    std::vector<Vec3> route_;
    Ref<GameObject> forVehicle_, forFinish_;  // what the route was found for
    int found_ = 0;
    std::size_t along_ = 0;  // the route's segment the vehicle is at
    Vec3 drawnFrom_{1e9f};
    Vec3 lastPos_{0};
    float offFor_ = 0, wrongFor_ = 0, sinceSearch_ = 1e9f;
};

}  // namespace tv
