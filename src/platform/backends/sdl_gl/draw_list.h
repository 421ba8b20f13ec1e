#pragma once
// The renderer's front end: what a frame collects from the scene (an item per renderer) and
// how a view picks what it draws of it.
#include <algorithm>
#include <cstdint>

#include <glm/gtc/matrix_access.hpp>

#include "platform/backends/sdl_gl/gl_resources.h"
#include "platform/render.h"

namespace tv::gl {

struct Item {
    MeshGpu* mesh;
    MeshGpu* coarse;  // drawn instead when it covers few pixels; may be null
    Instance inst;
    Bounds bounds;
    float size;  // (m) the diagonal of its bounds
    bool transparent;
    bool castShadows;
    std::uint32_t layerBit;
    std::uint32_t slot;  // its renderer's handle slot: the index of its Track
    bool settled;        // a caster that has stood still for a while
};

struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& vp) {
        Vec4 r[4] = {glm::row(vp, 0), glm::row(vp, 1), glm::row(vp, 2), glm::row(vp, 3)};
        Vec4 p[6] = {r[3] + r[0], r[3] - r[0], r[3] + r[1], r[3] - r[1], r[3] + r[2], r[3] - r[2]};
        std::copy(std::begin(p), std::end(p), planes);
    }
    bool sees(const Bounds& b) const {
        for (auto& p : planes) {
            Vec3 pv(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                    p.z >= 0 ? b.max.z : b.min.z);
            if (glm::dot(Vec3(p), pv) + p.w < 0) return false;
        }
        return true;
    }
};

// Leaves out what would cover less than kMinPixels across in a view (a wheel or a lamp a
// couple of hundred metres away costs its triangles and shows nothing), and draws a mesh's
// coarse version once it covers fewer than kFinePixels.
struct Detail {
    static constexpr float kMinPixels = 1.5f, kFinePixels = 14.0f;
    Vec3 eye{0};
    float pixelsPerMetre = 0;  // at one metre's distance, or anywhere in an orthographic view
    bool ortho = false;
    // The mesh to draw it with in this view; null when it is too small to show.
    MeshGpu* pick(const Item& it) const {
        float px = it.size * pixelsPerMetre;
        if (!ortho) {
            const Vec3 d = it.bounds.center() - eye;
            const float d2 = glm::dot(d, d);
            if (px * px < kMinPixels * kMinPixels * d2) return nullptr;
            if (it.coarse && px * px < kFinePixels * kFinePixels * d2) return it.coarse;
            return it.mesh;
        }
        if (px < kMinPixels) return nullptr;
        return it.coarse && px < kFinePixels ? it.coarse : it.mesh;
    }
};

// An item as one view draws it.
struct Drawn {
    const Item* item;
    MeshGpu* mesh;
    bool cut = false;  // may stand between the camera and what it follows
};

// Whether the segment a-b passes through the box.
inline bool segmentHits(const Vec3& a, const Vec3& b, const Bounds& box) {
    float t0 = 0, t1 = 1;
    const Vec3 d = b - a;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-6f) {
            if (a[k] < box.min[k] || a[k] > box.max[k]) return false;
            continue;
        }
        float u = (box.min[k] - a[k]) / d[k], v = (box.max[k] - a[k]) / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

struct TrailVertex {
    float pos[3];
    float color[4];
};

struct CloudVertex {
    float pos[3];
    float uv[2];
    float shape[2];
};

// 0..1 from a seed and a number, the same on every machine.
inline float hash01(std::uint32_t seed, std::uint32_t k) {
    std::uint32_t x = seed * 0x9E3779B9u ^ (k + 0x7F4A7C15u) * 0x85EBCA6Bu;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) / float(1u << 24);
}

}  // namespace tv::gl
