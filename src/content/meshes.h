#pragma once
// Low-poly mesh building: flat-shaded boxes, cylinders and cones, wedges and quads appended
// into one mesh with a colour per vertex, so a whole district of one material is one mesh and
// one draw. Faces follow the engine's winding: cross(b - a, c - a) points out of the surface.
#include <string>

#include "platform/render.h"

namespace tv {

class MeshBuilder {
  public:
    // Box of `size` centred at the origin of `m`.
    void box(const Mat4& m, const Vec3& size, const Color& c);
    // Axis-aligned box, optionally turned about y (degrees) around its centre.
    void box(const Vec3& centre, const Vec3& size, const Color& c, float yawDeg = 0);
    // Box from a min corner to a max corner (axis-aligned).
    void boxMinMax(const Vec3& lo, const Vec3& hi, const Color& c);
    // Frustum of a cone along local +y from the origin of `m`: radius r0 at the base,
    // r1 at height h (r1 = 0 is a cone). Caps where the radius is not zero.
    void cylinder(const Mat4& m, float r0, float r1, float h, int sides, const Color& c);
    // The same, with either cap left out (where another shape closes it).
    void cylinder(const Mat4& m, float r0, float r1, float h, int sides, const Color& c,
                  bool bottomCap, bool topCap);
    // Prism with a triangular end: the base is size.x by size.z at y = 0, the ridge runs
    // along z at height size.y over x = 0 (a pitched roof).
    void wedge(const Mat4& m, const Vec3& size, const Color& c);
    // One quad, a-b-c-d in order around its edge; turned to face `out`.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& out,
              const Color& col);
    // One flat convex polygon of `count` corners in order around its edge; turned to face `out`.
    void polygon(const Vec3* corners, int count, const Vec3& out, const Color& col) {
        face(corners, count, out, col);
    }
    // Flat rectangle on the ground plane at height y, turned about y (degrees), facing up.
    void flat(const Vec3& centre, float sizeX, float sizeZ, const Color& c, float yawDeg = 0);
    // Another mesh placed by `m`, tinted by `c` (the mesh's own colours are multiplied in).
    void append(const Mesh& src, const Mat4& m, const Color& c);

    // Faces turned straight down lying no higher than this are left out: on the ground they
    // are never seen, and in the sun's pass they would cover the whole map.
    float hideBottomsBelow = -1e30f;

    bool empty() const { return mesh_.indices.empty(); }
    std::size_t triangleCount() const { return mesh_.indices.size() / 3; }
    std::size_t vertexCount() const { return mesh_.positions.size(); }
    const Mesh& mesh() const { return mesh_; }
    // Hands the mesh over and starts empty again.
    MeshPtr build(std::string name);

  private:
    std::uint32_t vertex(const Vec3& p, const Vec3& n, const Color& c);
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const Vec3& out);
    void face(const Vec3* corners, int count, const Vec3& out, const Color& c);

    Mesh mesh_;
};

// Placement helper: translation, then a turn about y in degrees, then a scale.
Mat4 placeYaw(const Vec3& position, float yawDeg, const Vec3& scale = Vec3(1));

}  // namespace tv
