#pragma once
// A strip left behind by a moving object (skid marks): the object's position is sampled
// while it moves; each point fades out over `time` seconds of game time and is then dropped.
// The state is here, so tests read it headless; the renderer draws the strip.
#include <vector>

#include "platform/scene.h"

namespace tv {

class TrailRenderer : public ComponentT<TrailRenderer> {
  public:
    struct Point {
        Vec3 position;
        Vec3 normal;  // the strip lies across the motion, facing this way
        float width;
        double bornAt;  // game time
    };

    float time = 30;  // seconds a point lives
    float width = 0.25f;
    float minVertexDistance = 0.1f;  // new point after this much movement
    Color color{0.08f, 0.08f, 0.08f, 0.85f};
    bool emitting = true;
    std::size_t maxPoints = 2048;  // the oldest points go first beyond this

    const std::vector<Point>& points() const { return points_; }
    void Clear() { points_.clear(); }
    // 1 for a fresh point, 0 when it expires.
    float alphaOf(const Point& p, double now) const;

    void LateUpdate() override;

  private:
    std::vector<Point> points_;
};

}  // namespace tv
