/*
 * Samples a moving object's position into points, stored oldest first, and ages them out on the
 * scene's game time.
 */
#include "platform/trail.h"

#include <algorithm>

namespace tv {

float TrailRenderer::alphaOf(const Point& p, double now) const {
    if (time <= 0) return 0;
    return std::clamp(1.0f - float(now - p.bornAt) / time, 0.0f, 1.0f);
}

void TrailRenderer::LateUpdate() {
    const double now = scene().time().time;
    std::erase_if(points_, [&](const Point& p) { return now - p.bornAt >= time; });
    if (!emitting) return;
    Vec3 pos = transform().position();
    // Measured from the last stored point, so slow movement still adds up to a new one.
    if (!points_.empty() && glm::distance(points_.back().position, pos) < minVertexDistance) return;
    points_.push_back({pos, transform().up(), width, now});
    if (points_.size() > maxPoints) points_.erase(points_.begin(), points_.end() - maxPoints);
}

}  // namespace tv
