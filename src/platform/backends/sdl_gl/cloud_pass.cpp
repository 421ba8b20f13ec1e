// The cloud layer under a perspective main camera.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

void GlRenderer::Impl::drawClouds(Scene& scene, const Mat4& vp, const Vec3& camPos,
                                  RenderStats& stats) {
    const CloudLayer* layer = nullptr;
    for (const CloudLayer* c : scene.FindObjectsOfType<CloudLayer>())
        if (c->isActiveAndEnabled() && c->count > 0 && c->tile > 1) {
            layer = c;
            break;
        }
    if (!layer) return;
    const CloudLayer& L = *layer;
    // The ground is at 0; the layer keeps a share of the camera's height below it.
    const float depth = std::max(L.minDepth, L.depthShare * camPos.y);
    const float y = camPos.y - depth;
    if (y <= 0) return;
    const auto t = float(std::fmod(scene.time().time, 1e5));
    const float half = L.tile * 0.5f;
    cloudVerts.clear();
    for (int k = 0; k < std::min(L.count, 256); ++k) {
        const auto u = [&](std::uint32_t i) { return hash01(L.seed, std::uint32_t(k) * 8 + i); };
        // Where the wind has carried it, in the tile around the camera.
        Vec2 rel = Vec2(u(0), u(1)) * L.tile + L.wind * t - Vec2(camPos.x, camPos.z);
        rel -= L.tile * glm::floor(rel / L.tile + 0.5f);
        // Faded out near the tile's edge, where it wraps to the other side.
        const float edge = std::max(std::abs(rel.x), std::abs(rel.y));
        const float alpha = L.color.a * std::clamp((half - edge) / (0.2f * half), 0.0f, 1.0f);
        if (alpha <= 0.003f) continue;
        const float r = 0.5f * (L.minSize + (L.maxSize - L.minSize) * u(2));
        const float turn = u(3) * 6.2831853f;
        const Vec3 c(camPos.x + rel.x, y + (u(4) - 0.5f) * 2.0f, camPos.z + rel.y);
        const Vec3 ax = Vec3(std::cos(turn), 0, std::sin(turn)) * r,
                   az = Vec3(-std::sin(turn), 0, std::cos(turn)) * r * (0.6f + 0.3f * u(5));
        auto v = [&](float a, float b) {
            const Vec3 p = c + ax * a + az * b;
            return CloudVertex{{p.x, p.y, p.z}, {a, b}, {u(6), alpha}};
        };
        const CloudVertex q[4] = {v(-1, -1), v(1, -1), v(1, 1), v(-1, 1)};
        cloudVerts.insert(cloudVerts.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    if (cloudVerts.empty()) return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glUseProgram(cloud.id);
    cloud.set("uViewProj", vp);
    // Lit like the smoke: white by day, a dull blue-grey at night.
    cloud.set("uColor",
              glm::clamp(rgb(L.color) * (rgb(env.ambient) + sunColor * 0.75f), Vec3(0), Vec3(1)));
    cloud.set("uFogColor", rgb(env.fogColor));
    cloud.set("uFogDensity", env.fogDensity);
    cloud.set("uCamPos", camPos);
    glBindVertexArray(cloudVao);
    glBindBuffer(GL_ARRAY_BUFFER, cloudVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cloudVerts.size() * sizeof(CloudVertex)),
                 cloudVerts.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(cloudVerts.size()));
    ++stats.drawCalls;
    stats.triangles += std::int64_t(cloudVerts.size() / 3);
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

}  // namespace tv::gl
