#pragma once
// A coarse depth picture of a view's solid boxes (a city's buildings), drawn on the CPU, that
// tells which bounds they hide entirely. Conservative: a pixel counts as hidden only where a
// box covers all of it, at the box's farthest depth over the pixel, so anything it calls
// hidden is behind a box along every ray from the eye.
#include <vector>

#include "platform/math.h"
#include "platform/render.h"

namespace tv {

class OcclusionBuffer {
  public:
    static constexpr int kWidth = 160, kHeight = 90;

    // Starts a view: its view-projection (clip w is the distance along the view axis), its eye
    // and near plane distance.
    void begin(const Mat4& viewProj, const Vec3& eye, float nearPlane);
    // Draws a solid axis-aligned box; skipped when the eye is in it or part of it is nearer
    // than the near plane. False when it added nothing.
    bool addBox(const Bounds& box);
    // True when every point of `b` lies behind the boxes drawn so far.
    bool hidden(const Bounds& b) const;
    // Boxes drawn since begin().
    int boxes() const { return boxes_; }

  private:
    // 1 / w over the screen as an affine function of the pixel position: a plane's depth.
    struct Affine {
        float a = 0, b = 0, c = 0;
        float at(float x, float y) const { return a * x + b * y + c; }
    };
    Affine planeDepth(const Vec3& n, float d) const;
    // Pixel position and 1 / w of a world point; false when it is nearer than the near plane.
    bool project(const Vec3& p, float& x, float& y, float& invW) const;
    // The pixels a box's outline can touch (clamped to the buffer) and 1 / w of its nearest
    // corner; false when part of it is nearer than the near plane.
    struct PixelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float nearest = 0;
    };
    bool screenRect(const Bounds& b, PixelRect& r) const;

    Mat4 vp_{1}, inv_{1};
    Vec3 eye_{0};
    float near_ = 0.1f;
    int boxes_ = 0;
    // 1 / w of the nearest box at each pixel; 0 where none covers it.
    std::vector<float> depth_;
    std::vector<float> corner_;  // scratch: values at the pixel corners of a box's rectangle
};

}  // namespace tv
