/*
 * Builds box, plane, cylinder and sphere meshes centred on the origin. Each builder adds points
 * with their normals through vert and joins the returned indices through tri, which settles the
 * winding from an outward direction, so builders need not care about corner order. boxMesh returns
 * a new mesh on each call; the others build theirs on first use and hand every caller the same
 * one.
 */
#include "platform/primitives.h"

#include <cmath>

namespace tv::primitives {

namespace {
// Adds a triangle, turning it so it faces `out`.
void tri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& out) {
    // The cross product gives the side the winding faces. For corners (0,0,0), (1,0,0), (0,0,1) it
    // is (0,-1,0); with out (0,1,0) the dot product is -1, so b and c swap.
    Vec3 n = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (glm::dot(n, out) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Never reuses a point: corners that need different normals get a vertex each.
std::uint32_t vert(Mesh& m, const Vec3& p, const Vec3& n) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    return static_cast<std::uint32_t>(m.positions.size() - 1);
}
}  // namespace

// size holds full edge lengths. Each of the six faces has its own four vertices, 24 in all, so the
// edges shade sharply.
Mesh boxMesh(const Vec3& size) {
    Mesh m;
    m.name = "box";
    const Vec3 h = size * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            Vec3 n(0);
            n[axis] = float(sgn);
            Vec3 u(0), v(0);
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            // For axis 0, sgn 1 and size (2,4,6), h is (1,2,3), c is (1,0,0), and du and dv reach
            // 2 along y and 3 along z.
            Vec3 c = n * h;
            Vec3 du = u * h, dv = v * h;
            auto i0 = vert(m, c - du - dv, n), i1 = vert(m, c + du - dv, n);
            auto i2 = vert(m, c + du + dv, n), i3 = vert(m, c - du + dv, n);
            tri(m, i0, i1, i2, n);
            tri(m, i0, i2, i3, n);
        }
    }
    return m;
}

MeshPtr cube() {
    static const MeshPtr m = [] {
        Mesh b = boxMesh(Vec3(1));
        b.name = "cube";
        return makeMesh(std::move(b));
    }();
    return m;
}

// A unit square at y = 0 whose two triangles both face up.
MeshPtr plane() {
    static const MeshPtr m = [] {
        Mesh p;
        p.name = "plane";
        Vec3 n(0, 1, 0);
        auto a = vert(p, {-0.5f, 0, -0.5f}, n), b = vert(p, {0.5f, 0, -0.5f}, n);
        auto c = vert(p, {0.5f, 0, 0.5f}, n), d = vert(p, {-0.5f, 0, 0.5f}, n);
        tri(p, a, b, c, n);
        tri(p, a, c, d, n);
        return makeMesh(std::move(p));
    }();
    return m;
}

namespace {
// Unit cylinder along x with `seg` sides.
Mesh cylinderOf(int seg) {
    Mesh c;
    c.name = "cylinder";
    // Each side adds ten vertices and four triangles: two for the wall, one for each end cap.
    for (int i = 0; i < seg; ++i) {
        float a0 = 2 * 3.14159265f * float(i) / float(seg),
              a1 = 2 * 3.14159265f * float(i + 1) / float(seg);
        // The normals follow the angles, not the flat wall, so neighbouring sides shade as one
        // round surface.
        Vec3 n0(0, std::cos(a0), std::sin(a0)), n1(0, std::cos(a1), std::sin(a1));
        Vec3 p0 = n0 * 0.5f, p1 = n1 * 0.5f;
        auto q0 = vert(c, p0 + Vec3(-0.5f, 0, 0), n0), q1 = vert(c, p0 + Vec3(0.5f, 0, 0), n0);
        auto q2 = vert(c, p1 + Vec3(0.5f, 0, 0), n1), q3 = vert(c, p1 + Vec3(-0.5f, 0, 0), n1);
        Vec3 mid = glm::normalize(n0 + n1);
        tri(c, q0, q1, q2, mid);
        tri(c, q0, q2, q3, mid);
        for (float side : {-0.5f, 0.5f}) {
            // Turns ±0.5 into a unit normal along x. The caps need their own vertices for it,
            // which keeps the rim sharp.
            Vec3 sn(side * 2, 0, 0);
            auto ce = vert(c, {side, 0, 0}, sn);
            auto e0 = vert(c, p0 + Vec3(side, 0, 0), sn), e1 = vert(c, p1 + Vec3(side, 0, 0), sn);
            tri(c, ce, e0, e1, sn);
        }
    }
    return c;
}
}  // namespace

MeshPtr cylinder() {
    // Wheels are most of a vehicle's triangles: far ones get half of them.
    static const MeshPtr m = [] {
        // 16 sides make 64 triangles, 8 make 32.
        Mesh c = cylinderOf(16);
        Mesh far = cylinderOf(8);
        far.name = "cylinder coarse";
        // Has to be attached before c is moved into the shared mesh below.
        c.coarse = makeMesh(std::move(far));
        return makeMesh(std::move(c));
    }();
    return m;
}

MeshPtr sphere() {
    static const MeshPtr m = [] {
        Mesh s;
        s.name = "sphere";
        // Gives 9 rows of 13 vertices. The 13th repeats the position of the first, so the quads
        // below can use i + 1 without wrapping round.
        const int rings = 8, seg = 12;
        for (int r = 0; r <= rings; ++r) {
            float th = 3.14159265f * float(r) / rings;
            for (int i = 0; i <= seg; ++i) {
                float ph = 2 * 3.14159265f * float(i) / seg;
                Vec3 n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
                vert(s, n * 0.5f, n);
            }
        }
        for (int r = 0; r < rings; ++r) {
            for (int i = 0; i < seg; ++i) {
                // Corners of one quad: a and b on row r, c and d below them. For r = 1 and i = 2
                // they are 15, 16, 28 and 29.
                std::uint32_t a = r * (seg + 1) + i, b = a + 1, c = a + seg + 1, d = c + 1;
                Vec3 out = glm::normalize(s.normals[a] + s.normals[d]);
                // On row 0 a and b meet at the pole, and on the last row c and d do; the triangle
                // with no area is left out, which leaves 168.
                if (r > 0) tri(s, a, b, d, out);
                if (r < rings - 1) tri(s, a, d, c, out);
            }
        }
        return makeMesh(std::move(s));
    }();
    return m;
}

}  // namespace tv::primitives
