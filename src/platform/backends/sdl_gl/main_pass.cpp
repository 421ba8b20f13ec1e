// A camera's view: lights, the opaque meshes, the sky, trails, transparent meshes,
// particles and clouds.
#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

Program* GlRenderer::Impl::mainProgram(bool shadows, int bucket, bool cut) {
    Program& p = mains[shadows][bucket][cut];
    if (p.id) return &p;
    if (mainFailed[shadows][bucket][cut]) return nullptr;
    const std::string head = "#version 330 core\n#define SHADOWS " +
                             std::to_string(shadows ? 1 : 0) + "\n#define POINTS " +
                             std::to_string(kPointBuckets[bucket]) + "\n#define CUT " +
                             std::to_string(cut ? 1 : 0) + "\n";
    // The variants' #defines go ahead of the files' text (which has no #version of its own).
    const char* vsText = shaderSource("main.vert");
    const char* fsText = shaderSource("main.frag");
    const std::string vs = head + (vsText ? vsText : ""), fs = head + (fsText ? fsText : "");
    if (!vsText || !fsText || !p.build(vs.c_str(), fs.c_str(), "main")) {
        mainFailed[shadows][bucket][cut] = true;
        return nullptr;
    }
    return &p;
}

int GlRenderer::Impl::bucketFor(int lights) {
    int b = 0;
    while (b + 1 < kBuckets && kPointBuckets[b] < lights) ++b;
    return b;
}

void GlRenderer::Impl::setLighting(Program& p, const Camera& cam) {
    const Vec3 camPos = cam.transform().position();
    p.set("uSunDir", sunDir);
    p.set("uSunColor", sunColor);
    p.set("uAmbient", ambientOf(cam));
    p.set("uFogColor", rgb(env.fogColor));
    p.set("uFogDensity", env.fogDensity);
    p.set("uCamPos", camPos);
}

auto GlRenderer::Impl::setupView(Camera& cam, int w, int h, bool mainView) const -> ViewSetup {
    const QualityLevel& prof = platform.quality.current();
    cam.aspect = float(w) / float(h);
    float farPlane = cam.farClipPlane;
    if (mainView) farPlane = std::min(farPlane, prof.drawDistance);
    // Past where the fog leaves less than one 255th of a colour nothing shows.
    if (env.fogDensity > 0) farPlane = std::min(farPlane, 2.36f / env.fogDensity);
    farPlane = std::max(farPlane, cam.nearClipPlane + 0.01f);
    Mat4 proj;
    ViewSetup v;
    v.detail.eye = cam.transform().position();
    v.detail.ortho = cam.orthographic;
    if (cam.orthographic) {
        float oh = cam.orthographicSize, ow = oh * cam.aspect;
        proj = glm::ortho(-ow, ow, -oh, oh, cam.nearClipPlane, farPlane);
        v.detail.pixelsPerMetre = float(h) / (2 * std::max(oh, 1e-3f));
    } else {
        const float fov = std::clamp(cam.fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
        proj = glm::perspective(fov, cam.aspect, std::max(cam.nearClipPlane, 0.001f), farPlane);
        v.detail.pixelsPerMetre = float(h) / (2 * std::tan(fov * 0.5f));
    }
    v.vp = proj * cam.viewMatrix();
    return v;
}

void GlRenderer::Impl::renderView(Scene& scene, Camera& cam, int w, int h, GLuint fbo,
                                  bool mainView, RenderStats& stats) {
    ++stats.views;
    recordAs =
        mainView ? GlRenderer::RecordedDraw::Pass::Main : GlRenderer::RecordedDraw::Pass::Texture;
    recordW = w;
    recordH = h;
    const QualityLevel& prof = platform.quality.current();
    const ViewSetup setup = setupView(cam, w, h, mainView);
    const Detail& detail = setup.detail;
    const Mat4& vp = setup.vp;
    const Vec3 camPos = cam.transform().position();

    Mat4 shadowVP(1);
    const Frustum fr(vp);
    bool shadows = false;
    if (mainView && early.cam == &cam) {
        shadows = early.on;
        shadowVP = early.vp;
        early.cam = nullptr;
    } else if (mainView) {
        shadows = shadowPass(cam, prof, detail, fr, shadowVP, stats);
        recordAs = GlRenderer::RecordedDraw::Pass::Main;
        recordW = w;
        recordH = h;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const Color bg = cam.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The view mirrors z (left-handed scene), so front faces wind clockwise on screen.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);

    // The nearest point lights whose reach the view sees, padded to the variant's count
    // with lights that add nothing.
    lit.clear();
    for (const PointLight& pl : points)
        if (fr.sees(Bounds{pl.pos - Vec3(pl.range), pl.pos + Vec3(pl.range)})) lit.push_back(&pl);
    const auto nearer = [&](const PointLight* a, const PointLight* b) {
        return glm::dot(a->pos - camPos, a->pos - camPos) <
               glm::dot(b->pos - camPos, b->pos - camPos);
    };
    const int np = std::min<int>(8, int(lit.size()));
    std::partial_sort(lit.begin(), lit.begin() + np, lit.end(), nearer);
    // Spots first, nearest first: the shader's first two slots take their cones.
    std::stable_partition(lit.begin(), lit.begin() + np,
                          [](const PointLight* p) { return p->spot(); });
    const int bucket = bucketFor(np);
    // What stands between a perspective main view and the point it follows (a vehicle seen
    // from above) is drawn see-through: the casters whose box reaches the cone round
    // the way there, short of a clearance before the point.
    const Camera::SeeThrough& st = cam.seeThrough;
    const float cutLen = glm::length(st.target - camPos) - st.clearance;
    const bool cut = mainView && !cam.orthographic && st.radius > 0 && cutLen > 0;
    Program* mp = mainProgram(shadows, bucket, cut);
    if (!mp) return;
    glUseProgram(mp->id);
    mp->set("uViewProj", vp);
    setLighting(*mp, cam);
    if (cut) {
        mp->set("uCutTo", st.target);
        glUniform2f(mp->loc("uCutSize"), st.radius, st.clearance);
    }
    if (const int slots = kPointBuckets[bucket]; slots > 0) {
        Vec4 pos[8], cone[8];
        Vec3 color[8];
        for (int i = 0; i < slots; ++i) {
            if (i < np) {
                const PointLight& pl = *lit[std::size_t(i)];
                pos[i] = Vec4(pl.pos, 1.0f / pl.range);
                color[i] = pl.color;
                cone[i] = pl.cone;
            } else {
                pos[i] = Vec4(0, -1e6f, 0, 1);
                color[i] = Vec3(0);
                cone[i] = Vec4(0, 0, 0, 1);
            }
        }
        glUniform4fv(mp->loc("uPointPos"), slots, glm::value_ptr(pos[0]));
        glUniform3fv(mp->loc("uPointColor"), slots, glm::value_ptr(color[0]));
        glUniform4fv(mp->loc("uPointCone"), std::min(slots, 2), glm::value_ptr(cone[0]));
    }
    if (shadows) {
        mp->set("uShadowVP", shadowVP);
        mp->set("uShadowMap", 0);
        mp->set("uShadowTexel", 1.0f / float(prof.shadowMapSize));
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap.tex : 0);

    // What the occluders hide is left out of the main view; in a street most of the city
    // and the traffic of the streets around it is behind the houses along it.
    const bool occlude = mainView && !cam.orthographic && !occluderBoxes.empty();
    const Vec3 cutEnd =
        cut ? camPos + (st.target - camPos) * (cutLen / (cutLen + st.clearance)) : camPos;
    const auto inCut = [&](const Bounds& b) {
        return cut && segmentHits(camPos, cutEnd,
                                  Bounds{b.min - Vec3(st.radius), b.max + Vec3(st.radius)});
    };
    if (occlude) {
        // What is seen through hides nothing.
        occlusion.begin(vp, camPos, cam.nearClipPlane);
        for (const Bounds* b : occluderBoxes)
            if (fr.sees(*b) && !inCut(*b)) occlusion.addBox(*b);
    }
    const auto shown = [&](const Item& it) {
        if (!occlude || !occlusion.hidden(it.bounds)) return true;
        ++stats.occluded;
        return false;
    };
    const std::uint32_t mask = cam.cullingMask;
    visible.clear();
    for (auto& it : items)
        if (!it.transparent && (it.layerBit & mask) && fr.sees(it.bounds))
            if (MeshGpu* m = detail.pick(it); m && shown(it))
                visible.push_back({&it, m, it.castShadows && inCut(it.bounds)});
    drawInstanced(stats, &camPos);

    if (!cam.orthographic) {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glUseProgram(sky.id);
        sky.set("uInvViewProj", glm::inverse(vp));
        sky.set("uSky", rgb(env.skyColor));
        sky.set("uHorizon", rgb(env.fogColor));
        sky.set("uSunDir", sunDir);
        sky.set("uSunColor", sunColor);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;
        ++stats.triangles;
        glEnable(GL_CULL_FACE);
        glDepthFunc(GL_LESS);
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawTrails(scene, vp, camPos, stats);

    glUseProgram(mp->id);
    visible.clear();
    for (auto& it : items)
        if (it.transparent && (it.layerBit & mask) && fr.sees(it.bounds))
            if (MeshGpu* m = detail.pick(it); m && shown(it)) visible.push_back({&it, m});
    drawInstanced(stats);

    drawParticles(cam, vp, camPos, stats);
    if (mainView && !cam.orthographic) drawClouds(scene, vp, camPos, stats);

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace tv::gl
