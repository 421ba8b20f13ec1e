// The sun's pass: the shadow map of the area in front of the camera, the still casters
// from a cached map, what moves drawn over it.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

Mat4 GlRenderer::Impl::sunProjection(const Mat4& lv, std::int64_t ix, std::int64_t iy, float zc,
                                     float texel, float half) {
    const float cx = float(ix) * texel, cy = float(iy) * texel;
    return glm::ortho(cx - half, cx + half, cy - half, cy + half, -zc - 400, -zc + 400) * lv;
}

void GlRenderer::Impl::beginSunDraw(const DepthMap& map, const Mat4& vp) {
    glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
    glViewport(0, 0, map.size, map.size);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Only the faces turned from the sun: half the fill, and a lit face is never
    // compared with itself. The sun's view does not mirror z, so outer faces wind CCW.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(shadow.id);
    shadow.set("uViewProj", vp);
}

bool GlRenderer::Impl::redrawStaticShadow(const Mat4& lv, std::int64_t ix, std::int64_t iy,
                                          float zc, float texel, int size, RenderStats& stats) {
    StaticShadow& c = staticShadow;
    c.margin = size / 8;
    if (!c.map.ensure(size + 2 * c.margin)) {
        c.epoch = 0;
        return false;
    }
    ++c.epoch;
    if (c.epoch == 0) c.epoch = 1;
    c.sunDir = sunDir;
    c.texel = texel;
    c.ix = ix;
    c.iy = iy;
    c.zc = zc;
    c.dirty = false;
    c.drawnAt = frame;
    c.casters = 0;
    c.seen = 0;
    const Mat4 vp = sunProjection(lv, ix, iy, zc, texel, texel * float(c.map.size) * 0.5f);
    const Frustum fr(vp);
    visible.clear();
    for (auto& it : items) {
        if (!it.settled || !fr.sees(it.bounds)) continue;
        tracks[it.slot].cachedIn = c.epoch;
        ++c.casters;
        visible.push_back({&it, it.coarse ? it.coarse : it.mesh});
    }
    c.seen = c.casters;
    beginSunDraw(c.map, vp);
    glClear(GL_DEPTH_BUFFER_BIT);
    RenderStats drawn;
    drawInstanced(drawn);
    glDisable(GL_POLYGON_OFFSET_FILL);
    c.triangles = drawn.triangles;
    stats.drawCalls += drawn.drawCalls;
    stats.instances += drawn.instances;
    stats.triangles += drawn.triangles;
    ++stats.shadowCacheRedraws;
    return true;
}

bool GlRenderer::Impl::shadowPass(const Camera& cam, const QualityLevel& prof, const Detail& detail,
                                  const Frustum& view, Mat4& shadowVP, RenderStats& stats) {
    if (prof.shadowMapSize <= 0 || !sunShadows || glm::length(sunColor) < 1e-3f) return false;
    const int size = prof.shadowMapSize;
    if (!shadowMap.ensure(size)) {
        Log::warning("renderer: no shadow map; shadows off");
        return false;
    }
    // Half the side of the ground the sun's map covers: the bigger map reaches further.
    const float S = size >= 2048 ? 90.0f : 60.0f;
    const Transform& t = cam.transform();
    Vec3 fwd = t.forward();
    Vec3 center = t.position() + Vec3(fwd.x, 0, fwd.z) * (S * 0.5f);
    center.y = 0;
    Vec3 up = std::abs(sunDir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    Mat4 lv = glm::lookAt(Vec3(0), sunDir, up);
    Vec3 c = Vec3(lv * Vec4(center, 1));
    // Whole texels, so the shadows do not crawl as the camera moves; the depth range in
    // whole steps, so the cached map and the frame's agree on every depth.
    const float texel = 2 * S / float(size);
    const auto ix = std::int64_t(std::floor(c.x / texel)),
               iy = std::int64_t(std::floor(c.y / texel));
    constexpr float kDepthStep = 16;
    const float zc = std::round(c.z / kDepthStep) * kDepthStep;
    shadowVP = sunProjection(lv, ix, iy, zc, texel, S);
    const Frustum fr(shadowVP);

    StaticShadow& sc = staticShadow;
    // Casters that came to rest join the cache, at most once every settling time.
    if (sc.uncachedTris > 0 && frame - sc.drawnAt >= kSettleFrames) sc.dirty = true;
    const bool fits = sc.epoch && !sc.dirty && sc.map.size == size + 2 * sc.margin &&
                      sc.sunDir == sunDir && sc.texel == texel && sc.zc == zc &&
                      std::abs(ix - sc.ix) <= sc.margin && std::abs(iy - sc.iy) <= sc.margin;
    recordAs = GlRenderer::RecordedDraw::Pass::Sun;
    recordW = recordH = size;
    if (!fits || record) redrawStaticShadow(lv, ix, iy, zc, texel, size, stats);

    // A caster counts only when the box its shadow can fall in (swept along the sun's
    // rays down to the ground) reaches into the view; a low sun skips that test.
    const bool sweep = sunDir.y < -0.2f;
    visible.clear();
    sc.uncachedTris = 0;
    for (auto& it : items) {
        if (!it.castShadows || inStaticShadow(it) || !fr.sees(it.bounds)) continue;
        if (sweep) {
            Bounds reach = it.bounds;
            const Vec3 far = sunDir * (std::max(it.bounds.max.y, 0.0f) / -sunDir.y);
            reach.Encapsulate(it.bounds.min + far);
            reach.Encapsulate(it.bounds.max + far);
            if (!view.sees(reach)) continue;
        }
        // Wheels' shadows mostly fall under their vehicle: the coarse mesh does.
        if (MeshGpu* m = detail.pick(it)) {
            MeshGpu* cast = it.coarse ? it.coarse : m;
            visible.push_back({&it, cast});
            if (it.settled) sc.uncachedTris += cast->indexCount / 3;
        }
    }
    if (sc.epoch) {
        // The cache's part under this frame's map, texel for texel.
        const int ox = int(ix - sc.ix) + sc.margin, oy = int(iy - sc.iy) + sc.margin;
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sc.map.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowMap.fbo);
        glBlitFramebuffer(ox, oy, ox + size, oy + size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        ++stats.drawCalls;
    }
    beginSunDraw(shadowMap, shadowVP);
    if (!sc.epoch) glClear(GL_DEPTH_BUFFER_BIT);
    drawInstanced(stats);
    glDisable(GL_POLYGON_OFFSET_FILL);
    stats.cachedShadowTriangles = sc.epoch ? sc.triangles : 0;
    return true;
}

void GlRenderer::Impl::shadowAhead(Camera& cam, int w, int h, RenderStats& stats) {
    const ViewSetup v = setupView(cam, w, h, true);
    early.cam = &cam;
    early.on =
        shadowPass(cam, platform.quality.current(), v.detail, Frustum(v.vp), early.vp, stats);
}

}  // namespace tv::gl
