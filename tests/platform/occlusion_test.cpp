// The main view's occlusion: what it calls hidden must be behind a box along every ray.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/occlusion.h"
#include "platform/random.h"

using namespace tv;

namespace {

// The near distance of 0.3 must match the one the tests pass to OcclusionBuffer::begin. Up is +y,
// so the view direction must not be vertical; the tests look along +z or in random directions.
Mat4 viewProj(const Vec3& eye, const Vec3& target) {
    return glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.3f, 800.0f) *
           glm::lookAt(eye, target, Vec3(0, 1, 0));
}

// Whether the segment from a to b passes through the box before reaching b.
bool blocked(const Vec3& a, const Vec3& b, const Bounds& box) {
    // Clips the segment against the box one axis at a time, with t running from 0 at a to 1 at b;
    // t0 to t1 is the part inside every slab so far.
    const Vec3 d = b - a;
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        // Nearly parallel to this pair of faces: dividing would blow up, so the segment either
        // misses outright or is not limited by this axis.
        if (std::abs(d[k]) < 1e-9f) {
            if (a[k] < box.min[k] || a[k] > box.max[k]) return false;
            continue;
        }
        float u = (box.min[k] - a[k]) / d[k], v = (box.max[k] - a[k]) / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    // A box that is first met at b itself does not count. From z = 0 to a point at z = 20, a wall
    // from z = 10 to 11 gives t0 = 0.5 and t1 = 0.55, so it blocks; a point on the wall's front
    // face gives t0 = 1 and is not blocked.
    return t0 <= t1 && t0 < 1;
}

TEST(Occlusion, AWallHidesOnlyWhatIsWhollyBehindIt) {
    // From an eye at height 2, the line over the front top edge rises 2 in 10, so at z = 20 the
    // wall covers up to height 6. A probe 3 high is hidden there and one 30 high is not.
    const Bounds wall{Vec3(-10, 0, 10), Vec3(10, 4, 11)};
    struct Case {
        const char* what;
        Vec3 eye;
        Bounds probe;
        bool hidden;
    };
    const Case cases[] = {
        {"behind it", Vec3(0, 2, 0), {Vec3(-2, 0, 20), Vec3(2, 3, 24)}, true},
        {"against its back", Vec3(0, 2, 0), {Vec3(-1, 1, 11), Vec3(1, 2, 12)}, true},
        {"taller than its shadow", Vec3(0, 2, 0), {Vec3(-2, 0, 20), Vec3(2, 30, 24)}, false},
        {"beside it", Vec3(0, 2, 0), {Vec3(30, 0, 20), Vec3(34, 3, 24)}, false},
        {"in front of it", Vec3(0, 2, 0), {Vec3(-1, 0, 5), Vec3(1, 2, 7)}, false},
        {"through it", Vec3(0, 2, 0), {Vec3(-1, 0, 9), Vec3(1, 2, 12)}, false},
        {"across the near plane", Vec3(0, 2, 0), {Vec3(-1, 1, -1), Vec3(1, 3, 25)}, false},
        {"seen from inside the wall", Vec3(0, 2, 10.5f), {Vec3(-2, 0, 20), Vec3(2, 3, 24)}, false},
        {"seen from above it", Vec3(0, 30, 0), {Vec3(-2, 0, 20), Vec3(2, 3, 24)}, false},
    };
    for (const Case& c : cases) {
        OcclusionBuffer ob;
        // begin sets the view, then the boxes go in, and only then is hidden asked.
        ob.begin(viewProj(c.eye, c.eye + Vec3(0, 0, 1)), c.eye, 0.3f);
        ob.addBox(wall);
        EXPECT_EQ(ob.hidden(c.probe), c.hidden) << c.what;
    }
}

// Random streets of boxes seen from random eyes: every bound called hidden is behind a box
// from the eye to each of a spread of its points that the view sees, and a fair share is
// called hidden at all.
TEST(Occlusion, WhatItHidesIsBehindABoxAlongEveryRay) {
    // A fixed seed repeats the same streets, so a failure can be run again.
    Random rng(17);
    int hiddenCount = 0, probes = 0;
    for (int view = 0; view < 40; ++view) {
        std::vector<Bounds> boxes;
        for (int k = 0; k < 30; ++k) {
            const Vec3 lo(rng.Range(-80.0f, 80.0f), 0, rng.Range(-80.0f, 80.0f));
            boxes.push_back({lo, lo + Vec3(rng.Range(4.0f, 30.0f), rng.Range(3.0f, 40.0f),
                                           rng.Range(4.0f, 30.0f))});
        }
        const Vec3 eye(rng.Range(-60.0f, 60.0f), rng.Range(1.0f, 20.0f), rng.Range(-60.0f, 60.0f));
        const Vec3 target =
            eye + Vec3(rng.Range(-1.0f, 1.0f), rng.Range(-0.4f, 0.1f), rng.Range(-1.0f, 1.0f));
        bool inside = false;
        for (const Bounds& b : boxes) inside = inside || b.Contains(eye);
        // From inside a box, blocked is true for every point, and the check would prove nothing.
        if (inside) continue;
        const Mat4 vp = viewProj(eye, target);
        OcclusionBuffer ob;
        ob.begin(vp, eye, 0.3f);
        for (const Bounds& b : boxes) ob.addBox(b);
        for (int k = 0; k < 200; ++k) {
            const Vec3 lo(rng.Range(-100.0f, 100.0f), rng.Range(0.0f, 10.0f),
                          rng.Range(-100.0f, 100.0f));
            const Bounds probe{
                lo, lo + Vec3(rng.Range(0.3f, 6.0f), rng.Range(0.3f, 4.0f), rng.Range(0.3f, 6.0f))};
            ++probes;
            // Only a wrong "hidden" is an error here; calling a covered probe visible is allowed,
            // and the count at the end keeps that from happening too often.
            if (!ob.hidden(probe)) continue;
            ++hiddenCount;
            for (int s = 0; s < 27; ++s) {
                // Reads s as three base-3 digits, giving 0, 0.5 or 1 along each axis: s = 14 gives
                // (1, 0.5, 0.5). The 27 points are the corners, edge middles, face centres and
                // centre.
                const Vec3 f(float(s % 3) * 0.5f, float(s / 3 % 3) * 0.5f, float(s / 9) * 0.5f);
                const Vec3 p = probe.min + probe.size() * f;
                const Vec4 c = vp * Vec4(p, 1);
                // Points behind the eye have a negative w, so they are skipped here too.
                if (std::abs(c.x) > c.w || std::abs(c.y) > c.w) continue;  // out of the picture
                bool behind = false;
                // Different points may be covered by different boxes, but each needs one box that
                // blocks it alone.
                for (const Bounds& b : boxes) behind = behind || blocked(eye, p, b);
                ASSERT_TRUE(behind) << "view " << view << " probe " << k << " point " << s;
            }
        }
    }
    // Without this, a buffer that never hid anything would pass the loop above.
    EXPECT_GT(hiddenCount, probes / 10) << hiddenCount << " of " << probes;
}

}  // namespace
