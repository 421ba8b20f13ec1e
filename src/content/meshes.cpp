/*
 * Builds meshes out of flat-coloured solids. The shape methods transform their corners by a matrix
 * and pass each polygon to `face`, which works out one normal, may drop a hidden underside, and
 * fans the rest into `triangle` calls that settle the winding. `append` goes round `face` and
 * copies an existing mesh's vertices and indices instead. Everything gathers in `mesh_` until
 * `build` hands it over and leaves the builder empty for the next mesh.
 */
#include "content/meshes.h"

#include <cmath>

namespace tv {

namespace {

Vec3 apply(const Mat4& m, const Vec3& p) {
    return Vec3(m * Vec4(p, 1));
}

Vec3 polygonNormal(const Vec3* c, int n) {
    // Newell's method: robust for slightly non-planar or degenerate corners.
    Vec3 nn(0);
    for (int i = 0; i < n; ++i) {
        const Vec3& a = c[i];
        const Vec3& b = c[(i + 1) % n];
        nn.x += (a.y - b.y) * (a.z + b.z);
        nn.y += (a.z - b.z) * (a.x + b.x);
        nn.z += (a.x - b.x) * (a.y + b.y);
    }
    const float len = glm::length(nn);
    // The summed vector is twice the polygon's area long, so corners that collapse to a line or
    // point give almost zero; up is returned then instead of dividing by it.
    return len > 1e-12f ? nn / len : Vec3(0, 1, 0);
}

}  // namespace

// Scale applies first, then the turn about y, then the move, so `position` itself is neither
// scaled nor turned.
Mat4 placeYaw(const Vec3& position, float yawDeg, const Vec3& scale) {
    Mat4 m = glm::translate(Mat4(1), position);
    m = m * glm::mat4_cast(quatFromEuler(Vec3(0, yawDeg, 0)));
    return glm::scale(m, scale);
}

// Positions, normals and colours grow together, so one index is good for all three arrays.
std::uint32_t MeshBuilder::vertex(const Vec3& p, const Vec3& n, const Color& c) {
    mesh_.positions.push_back(p);
    mesh_.normals.push_back(n);
    mesh_.colors.push_back(c);
    return static_cast<std::uint32_t>(mesh_.positions.size() - 1);
}

// `out` need only point to the visible side, at any length: when the corners wind the other way,
// swapping two of them turns the triangle round.
void MeshBuilder::triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& out) {
    const Vec3 n = glm::cross(mesh_.positions[b] - mesh_.positions[a],
                              mesh_.positions[c] - mesh_.positions[a]);
    if (glm::dot(n, out) < 0) std::swap(b, c);
    mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
}

void MeshBuilder::face(const Vec3* corners, int count, const Vec3& out, const Color& c) {
    Vec3 n = polygonNormal(corners, count);
    if (glm::dot(n, out) < 0) n = -n;
    // Drops a face within about 8 degrees of straight down when no corner is above
    // `hideBottomsBelow`. A single higher corner keeps it.
    if (n.y < -0.99f) {
        bool low = true;
        for (int i = 0; i < count; ++i) low = low && corners[i].y <= hideBottomsBelow;
        if (low) return;
    }
    // Vertices are not shared between faces, so each face keeps its own normal and edges stay
    // sharp. The fan from the first corner needs a convex polygon: four corners give (0,1,2) and
    // (0,2,3).
    const std::uint32_t first = vertex(corners[0], n, c);
    for (int i = 1; i < count; ++i) vertex(corners[i], n, c);
    for (int i = 1; i + 1 < count; ++i)
        triangle(first, first + static_cast<std::uint32_t>(i),
                 first + static_cast<std::uint32_t>(i + 1), n);
}

void MeshBuilder::box(const Mat4& m, const Vec3& size, const Color& c) {
    const Vec3 h = size * 0.5f;
    const Vec3 centre = apply(m, Vec3(0));
    for (int axis = 0; axis < 3; ++axis) {
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            Vec3 n(0);
            n[axis] = static_cast<float>(sgn);
            Vec3 u(0), v(0);
            // `u` and `v` are the half extents along the other two axes. For size (2,4,6) and axis
            // 0, the face centres are at x = -1 and 1, with `u` = (0,2,0) and `v` = (0,0,3).
            u[(axis + 1) % 3] = h[(axis + 1) % 3];
            v[(axis + 2) % 3] = h[(axis + 2) % 3];
            const Vec3 fc = n * h;
            Vec3 q[4] = {apply(m, fc - u - v), apply(m, fc + u - v), apply(m, fc + u + v),
                         apply(m, fc - u + v)};
            face(q, 4, apply(m, fc) - centre, c);
        }
    }
}

void MeshBuilder::box(const Vec3& centre, const Vec3& size, const Color& c, float yawDeg) {
    box(placeYaw(centre, yawDeg), size, c);
}

void MeshBuilder::boxMinMax(const Vec3& lo, const Vec3& hi, const Color& c) {
    box(glm::translate(Mat4(1), (lo + hi) * 0.5f), hi - lo, c);
}

void MeshBuilder::cylinder(const Mat4& m, float r0, float r1, float h, int sides, const Color& c) {
    cylinder(m, r0, r1, h, sides, c, true, true);
}

// The base ring of radius `r0` is at local y = 0 and the top ring of radius `r1` at y = `h`, so
// the matrix places the base, not the middle.
void MeshBuilder::cylinder(const Mat4& m, float r0, float r1, float h, int sides, const Color& c,
                           bool bottomCap, bool topCap) {
    if (sides < 3) sides = 3;
    const Vec3 axisMid = apply(m, Vec3(0, h * 0.5f, 0));
    auto ring = [&](float r, float y, int i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
        return apply(m, Vec3(std::cos(a) * r, y, std::sin(a) * r));
    };
    for (int i = 0; i < sides; ++i) {
        // Wrapping to 0 closes the last side on exactly the first side's points, leaving no seam.
        const int j = (i + 1) % sides;
        // The half step aims at the middle of the side: with 4 sides, side 0 spans 0 to 90 degrees
        // and faces 45.
        const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / static_cast<float>(sides);
        const Vec3 outLocal(std::cos(a), 0, std::sin(a));
        const Vec3 out = apply(m, outLocal * std::max(r0, r1) + Vec3(0, h * 0.5f, 0)) - axisMid;
        // A zero radius makes a cone, whose sides are triangles because two corners of the quad
        // would coincide.
        if (r1 <= 0) {
            Vec3 t[3] = {ring(r0, 0, i), ring(r0, 0, j), apply(m, Vec3(0, h, 0))};
            face(t, 3, out, c);
        } else if (r0 <= 0) {
            Vec3 t[3] = {apply(m, Vec3(0)), ring(r1, h, j), ring(r1, h, i)};
            face(t, 3, out, c);
        } else {
            Vec3 q[4] = {ring(r0, 0, i), ring(r0, 0, j), ring(r1, h, j), ring(r1, h, i)};
            face(q, 4, out, c);
        }
    }
    std::vector<Vec3> cap(static_cast<std::size_t>(sides));
    if (r0 > 0 && bottomCap) {
        for (int i = 0; i < sides; ++i) cap[static_cast<std::size_t>(i)] = ring(r0, 0, i);
        face(cap.data(), sides, apply(m, Vec3(0)) - axisMid, c);
    }
    if (r1 > 0 && topCap) {
        for (int i = 0; i < sides; ++i) cap[static_cast<std::size_t>(i)] = ring(r1, h, i);
        face(cap.data(), sides, apply(m, Vec3(0, h, 0)) - axisMid, c);
    }
}

void MeshBuilder::wedge(const Mat4& m, const Vec3& size, const Color& c) {
    const float hx = size.x * 0.5f, hz = size.z * 0.5f, y = size.y;
    // A third of the height lies inside the prism, so a vector from here to a point on a face
    // points outwards.
    const Vec3 centre = apply(m, Vec3(0, y * 0.33f, 0));
    const Vec3 bl = apply(m, {-hx, 0, -hz}), br = apply(m, {hx, 0, -hz});
    const Vec3 fl = apply(m, {-hx, 0, hz}), fr = apply(m, {hx, 0, hz});
    const Vec3 rb = apply(m, {0, y, -hz}), rf = apply(m, {0, y, hz});
    auto out = [&](const Vec3& a, const Vec3& b, const Vec3& cc) {
        return (a + b + cc) / 3.0f - centre;
    };
    Vec3 left[4] = {bl, fl, rf, rb};
    face(left, 4, out(bl, fl, rf), c);
    Vec3 right[4] = {br, rb, rf, fr};
    face(right, 4, out(br, rf, fr), c);
    Vec3 back[3] = {bl, rb, br};
    face(back, 3, out(bl, rb, br), c);
    Vec3 front[3] = {fl, fr, rf};
    face(front, 3, out(fl, fr, rf), c);
    Vec3 bottom[4] = {bl, br, fr, fl};
    // Subtracting the transformed origin cancels the translation and leaves only the direction.
    face(bottom, 4, apply(m, Vec3(0, -1, 0)) - apply(m, Vec3(0)), c);
}

void MeshBuilder::quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& out,
                       const Color& col) {
    Vec3 q[4] = {a, b, c, d};
    face(q, 4, out, col);
}

void MeshBuilder::flat(const Vec3& centre, float sizeX, float sizeZ, const Color& c, float yawDeg) {
    const Mat4 m = placeYaw(centre, yawDeg);
    const float hx = sizeX * 0.5f, hz = sizeZ * 0.5f;
    quad(apply(m, {-hx, 0, -hz}), apply(m, {hx, 0, -hz}), apply(m, {hx, 0, hz}),
         apply(m, {-hx, 0, hz}), Vec3(0, 1, 0), c);
}

void MeshBuilder::append(const Mesh& src, const Mat4& m, const Color& c) {
    const auto base = static_cast<std::uint32_t>(mesh_.positions.size());
    // The inverse transpose keeps normals perpendicular under uneven scale; it needs a matrix with
    // no zero scale.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    const bool flips = glm::determinant(glm::mat3(m)) < 0;
    for (std::size_t i = 0; i < src.positions.size(); ++i) {
        const Vec3 n = i < src.normals.size() ? nm * src.normals[i] : Vec3(0, 1, 0);
        Color col = c;
        if (i < src.colors.size()) {
            const Color& s = src.colors[i];
            col = Color(c.r * s.r, c.g * s.g, c.b * s.b, c.a * s.a);
        }
        const float len = glm::length(n);
        vertex(apply(m, src.positions[i]), len > 0 ? n / len : n, col);
    }
    for (std::size_t i = 0; i + 2 < src.indices.size(); i += 3) {
        const std::uint32_t a = base + src.indices[i];
        std::uint32_t b = base + src.indices[i + 1], cc = base + src.indices[i + 2];
        // A mirroring matrix reverses the winding, so two indices are swapped to restore it.
        if (flips) std::swap(b, cc);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, cc});
    }
}

MeshPtr MeshBuilder::build(std::string name) {
    Mesh m = std::move(mesh_);
    // Moving leaves the old contents unspecified; the reset makes the next mesh's indices start at
    // 0.
    mesh_ = Mesh{};
    m.name = std::move(name);
    return makeMesh(std::move(m));
}

}  // namespace tv
