// Skid marks and other trails: a strip of quads along each trail's points.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

void GlRenderer::Impl::drawTrails(Scene& scene, const Mat4& vp, const Vec3& camPos,
                                  RenderStats& stats) {
    std::vector<TrailVertex> verts;
    const double now = scene.time().time;
    for (TrailRenderer* tr : scene.FindObjectsOfType<TrailRenderer>()) {
        if (!tr->isActiveAndEnabled()) continue;
        const auto& pts = tr->points();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[i + 1];
            Vec3 d = b.position - a.position;
            float len = glm::length(d);
            // A jump (the object was teleported) is not a mark on the road.
            if (len < 1e-4f || len > std::max(8.0f, tr->minVertexDistance * 20)) continue;
            d /= len;
            auto corner = [&](const TrailRenderer::Point& p, float side) {
                Vec3 s = glm::cross(p.normal, d);
                float sl = glm::length(s);
                s = sl > 1e-4f ? s / sl : Vec3(1, 0, 0);
                Vec3 q = p.position + p.normal * 0.02f + s * (side * p.width * 0.5f);
                return TrailVertex{
                    {q.x, q.y, q.z},
                    {tr->color.r, tr->color.g, tr->color.b, tr->color.a * tr->alphaOf(p, now)}};
            };
            TrailVertex a0 = corner(a, -1), a1 = corner(a, 1), b0 = corner(b, -1),
                        b1 = corner(b, 1);
            verts.insert(verts.end(), {a0, a1, b1, a0, b1, b0});
        }
    }
    if (verts.empty()) return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    glUseProgram(trail.id);
    trail.set("uViewProj", vp);
    trail.set("uFogColor", rgb(env.fogColor));
    trail.set("uFogDensity", env.fogDensity);
    trail.set("uCamPos", camPos);
    glBindVertexArray(trailVao);
    glBindBuffer(GL_ARRAY_BUFFER, trailVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(TrailVertex)), verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(verts.size()));
    ++stats.drawCalls;
    stats.triangles += std::int64_t(verts.size() / 3);
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
}

}  // namespace tv::gl
