#pragma once
// Shared unit meshes. Every call returns the same mesh, so the renderer can draw all boxes
// (or wheels) of a scene in one instanced batch; size them with the transform's scale.
// Winding: a triangle is front-facing when it runs clockwise seen from outside in the
// left-handed scene, i.e. cross(b - a, c - a) points out of the surface.
#include "platform/render.h"

namespace tv::primitives {

MeshPtr cube();      // 1 x 1 x 1, centred
MeshPtr plane();     // 1 x 1 in x and z, facing +y, centred
MeshPtr cylinder();  // axis along x, diameter 1, length 1, centred (a wheel)
MeshPtr sphere();    // diameter 1, low polygon

// Builders for one-off meshes with the same conventions.
Mesh boxMesh(const Vec3& size);

}  // namespace tv::primitives
