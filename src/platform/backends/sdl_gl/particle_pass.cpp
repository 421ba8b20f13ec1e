// Particle billboards, blended and additive; rain lit by the view's lamps.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

void GlRenderer::Impl::drawParticles(const Camera& cam, const Mat4& vp, const Vec3& camPos,
                                     RenderStats& stats) {
    std::vector<ParticleInstance> blended, additive;
    particles.collect(blended, additive);
    if (blended.empty() && additive.empty()) return;
    glDisable(GL_CULL_FACE);
    glUseProgram(particle.id);
    particle.set("uViewProj", vp);
    particle.set("uCamRight", cam.transform().right());
    particle.set("uCamUp", cam.transform().up());
    particle.set("uFogColor", rgb(env.fogColor));
    particle.set("uFogDensity", env.fogDensity);
    particle.set("uCamPos", camPos);
    const Vec3 light = glm::clamp(ambientOf(cam) + sunColor * 0.6f, Vec3(0), Vec3(1));
    particle.set("uLight", light);
    // A drop is never darker than a pale grey, so rain reads against the night sky; the
    // view's lamps (nearest first, as its meshes take them) add to that up to full
    // daylight, and where one outshines the scene's light the drop glints, more opaque.
    // Once a drop here, not per corner in llvmpipe's vertex stage on the main thread.
    const int n = std::min<int>(8, int(lit.size()));
    const Vec3 kLum(0.3f, 0.59f, 0.11f);
    const Vec3 base = glm::max(light, Vec3(0.55f));
    const float dark = 1.0f - std::min(glm::dot(light, kLum), 1.0f);
    for (ParticleInstance& pi : blended) {
        if (pi.params[1] <= 0.5f || pi.params[1] >= 1.5f) continue;
        const Vec3 p(pi.posSize[0], pi.posSize[1], pi.posSize[2]);
        Vec3 lamps(0);
        for (int i = 0; i < n; ++i) {
            const PointLight& pl = *lit[std::size_t(i)];
            const float att =
                std::max(1.0f - glm::length(pl.pos - p) / pl.range, 0.0f) * pl.coneAt(p);
            lamps += pl.color * (att * att);
        }
        const Vec3 c = glm::min(base + lamps * 1.5f, Vec3(1));
        for (int k = 0; k < 3; ++k) pi.color[k] *= c[k];
        pi.color[3] =
            std::min(pi.color[3] * (1.0f + std::min(glm::dot(lamps, kLum), 1.0f) * dark), 1.0f);
    }
    glBindVertexArray(particleVao);
    auto draw = [&](const std::vector<ParticleInstance>& v) {
        if (v.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(ParticleInstance)), v.data(),
                     GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(v.size()));
        ++stats.drawCalls;
        stats.triangles += std::int64_t(v.size()) * 2;
    };
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    particle.set("uAdditive", 0);
    draw(blended);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particle.set("uAdditive", 1);
    draw(additive);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

}  // namespace tv::gl
