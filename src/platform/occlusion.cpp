#include "platform/occlusion.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_access.hpp>

namespace tv {

void OcclusionBuffer::begin(const Mat4& viewProj, const Vec3& eye, float nearPlane) {
    vp_ = viewProj;
    inv_ = glm::inverse(viewProj);
    eye_ = eye;
    near_ = std::max(nearPlane, 1e-4f);
    boxes_ = 0;
    depth_.assign(std::size_t(kWidth) * kHeight, 0.0f);
}

bool OcclusionBuffer::project(const Vec3& p, float& x, float& y, float& invW) const {
    const Vec4 c = vp_ * Vec4(p, 1);
    if (!(c.w >= near_)) return false;
    invW = 1.0f / c.w;
    x = (c.x * invW * 0.5f + 0.5f) * float(kWidth);
    y = (c.y * invW * 0.5f + 0.5f) * float(kHeight);
    return true;
}

// A point at clip w along the ray through a pixel is eye + w * D, and D is affine in the
// pixel position; on the plane n.X + d = 0 that gives 1 / w = -(n.D) / (n.eye + d).
OcclusionBuffer::Affine OcclusionBuffer::planeDepth(const Vec3& n, float d) const {
    const Vec4 wRow = glm::row(vp_, 3);
    auto ray = [&](float px, float py) {
        const Vec4 h = inv_ * Vec4(px / float(kWidth) * 2 - 1, py / float(kHeight) * 2 - 1, 0, 1);
        const Vec3 p = Vec3(h) / h.w;
        return (p - eye_) / glm::dot(wRow, Vec4(p, 1));
    };
    const float k = -1.0f / (glm::dot(n, eye_) + d);
    const float v0 = glm::dot(n, ray(0, 0)) * k;
    const float vx = glm::dot(n, ray(float(kWidth), 0)) * k;
    const float vy = glm::dot(n, ray(0, float(kHeight))) * k;
    return {(vx - v0) / float(kWidth), (vy - v0) / float(kHeight), v0};
}

bool OcclusionBuffer::screenRect(const Bounds& b, PixelRect& r) const {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    r.nearest = 0;
    for (int k = 0; k < 8; ++k) {
        const Vec3 p((k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y,
                     (k & 4) ? b.max.z : b.min.z);
        float x, y, w;
        if (!project(p, x, y, w)) return false;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
        r.nearest = std::max(r.nearest, w);
    }
    r.x0 = std::clamp(int(std::floor(x0)), 0, kWidth);
    r.x1 = std::clamp(int(std::ceil(x1)), 0, kWidth);
    r.y0 = std::clamp(int(std::floor(y0)), 0, kHeight);
    r.y1 = std::clamp(int(std::ceil(y1)), 0, kHeight);
    return true;
}

bool OcclusionBuffer::addBox(const Bounds& box) {
    PixelRect r;
    if (depth_.empty() || !screenRect(box, r)) return false;
    const int ix0 = r.x0, ix1 = r.x1, iy0 = r.y0, iy1 = r.y1;
    // Too small to cover a whole pixel of its own.
    if (ix1 - ix0 < 2 || iy1 - iy0 < 2) return false;

    // The faces as planes n.X + d = 0 with the box on their negative side; the eye is outside
    // the faces it sees (front) and inside the others (back).
    Affine front[3], back[5];
    int nf = 0, nb = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            Vec3 n(0);
            n[axis] = side ? 1.0f : -1.0f;
            const float d = side ? -box.max[axis] : box.min[axis];
            const float dist = glm::dot(n, eye_) + d;
            if (dist > 0) {
                front[nf++] = planeDepth(n, d);
            } else if (dist < 0) {
                back[nb++] = planeDepth(n, d);
            } else {
                return false;  // the eye on a face's plane
            }
        }
    if (nf == 0) return false;  // the eye is in the box

    // Along a ray the box starts at its last front face and ends at its first back face:
    // in 1 / w, the smallest front value and the largest (positive) back value.
    const int cw = ix1 - ix0 + 1, ch = iy1 - iy0 + 1;
    corner_.resize(std::size_t(cw) * std::size_t(ch));
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            const float x = float(ix0 + i), y = float(iy0 + j);
            float enter = 1e30f, exit = 0;
            for (int f = 0; f < nf; ++f) enter = std::min(enter, front[f].at(x, y));
            for (int b = 0; b < nb; ++b) exit = std::max(exit, back[b].at(x, y));
            corner_[std::size_t(j * cw + i)] = enter > 0 && enter > exit ? enter : 0.0f;
        }
    // A pixel takes the farthest of its corners: the box covers all of it only if it covers
    // them all (its outline is convex), and its front is at least that near all over it.
    bool any = false;
    for (int j = 0; j + 1 < ch; ++j)
        for (int i = 0; i + 1 < cw; ++i) {
            const std::size_t c = std::size_t(j * cw + i);
            const float v =
                std::min(std::min(corner_[c], corner_[c + 1]),
                         std::min(corner_[c + std::size_t(cw)], corner_[c + std::size_t(cw) + 1]));
            if (v <= 0) continue;
            float& dst = depth_[std::size_t(iy0 + j) * kWidth + std::size_t(ix0 + i)];
            dst = std::max(dst, v);
            any = true;
        }
    if (any) ++boxes_;
    return any;
}

bool OcclusionBuffer::hidden(const Bounds& b) const {
    PixelRect r;
    if (boxes_ == 0 || !screenRect(b, r) || r.x0 >= r.x1 || r.y0 >= r.y1) return false;
    // A hair of slack for rounding: a bound touching a box's face is not behind it.
    const float limit = r.nearest * (1.0f + 1e-4f);
    for (int j = r.y0; j < r.y1; ++j) {
        const float* row = &depth_[std::size_t(j) * kWidth];
        for (int i = r.x0; i < r.x1; ++i)
            if (row[i] <= limit) return false;
    }
    return true;
}

}  // namespace tv
