#pragma once
// The GL renderer's state and its passes, shared by the files that draw them: the draw list
// (draw_list.cpp), the sun's pass (sun_pass.cpp), the views (main_pass.cpp), trails, clouds
// and particles (a file each), and the frame (gl_renderer.cpp).
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/backends/sdl_gl/draw_list.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/backends/sdl_gl/gl_resources.h"
#include "platform/backends/sdl_gl/particles.h"
#include "platform/backends/sdl_gl/shaders.h"
#include "platform/backends/sdl_gl/ui_draw.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/occlusion.h"
#include "platform/platform.h"
#include "platform/trail.h"

namespace tv::gl {

struct GlRenderer::Impl {
    Platform& platform;
    bool ok = false;
    Program shadow, sky, particle, trail, cloud;
    // The main program by [shadows][point-light bucket], built on first use.
    static constexpr int kPointBuckets[] = {0, 1, 2, 4, 8};
    static constexpr int kBuckets = int(std::size(kPointBuckets));
    Program mains[2][kBuckets][2];  // [shadows][bucket][see-through]
    bool mainFailed[2][kBuckets][2] = {};
    GLuint instanceVbo = 0, emptyVao = 0;
    GLuint particleVao = 0, particleQuad = 0, particleVbo = 0;
    GLuint trailVao = 0, trailVbo = 0;
    GLuint cloudVao = 0, cloudVbo = 0;
    std::vector<CloudVertex> cloudVerts;
    DepthMap shadowMap;
    // The city never moves: the casters that stand still are drawn once into a bigger map on
    // the same texel grid, and each frame copies its part of that map and adds only what
    // moves. The cache is redrawn when the view leaves it, the sun turns, or a cached caster
    // moves, changes or goes.
    static constexpr int kSettleFrames = 30;  // still this long, a caster is cached
    struct Track {
        std::uint32_t gen = 0;
        std::uint64_t pose = 0;
        const MeshGpu* shadowMesh = nullptr;  // what it casts with; null when it casts none
        int still = 0;
        std::uint32_t cachedIn = 0;  // the cache epoch it was drawn into
    };
    std::vector<Track> tracks;  // by renderer handle slot
    struct StaticShadow {
        DepthMap map;
        std::uint32_t epoch = 0;  // 0: nothing cached
        int margin = 0;           // texels of the cache beyond the frame's map on each side
        Vec3 sunDir{0};
        float texel = 0;
        std::int64_t ix = 0, iy = 0;  // the centre, in texels of the sun's view
        float zc = 0;
        int casters = 0;
        std::int64_t triangles = 0;
        bool dirty = false;
        int seen = 0;                   // of its casters, in this collection
        std::int64_t uncachedTris = 0;  // settled casters drawn every frame, last frame
        std::int64_t drawnAt = 0;       // the frame it was last drawn
    } staticShadow;
    GLint maxSize = 4096;
    std::unordered_map<std::uint64_t, MeshGpu> meshes;
    struct RtEntry {
        std::weak_ptr<RenderTexture> rt;
        Fbo fbo;
        bool drawn = false;
    };
    std::unordered_map<const RenderTexture*, RtEntry> rts;
    Fbo game, image;
    ParticleWorld particles;
    std::unique_ptr<UiDrawer> ui;
    std::vector<Item> items;
    std::vector<Instance> scratch;
    std::vector<Drawn> visible;
    // The boxes that hide things from the main camera, and its coarse depth picture of them.
    std::vector<const Bounds*> occluderBoxes;
    OcclusionBuffer occlusion;
    std::int64_t frame = 0;
    // Where the frame being drawn records its passes (recordNextFrame), and as what.
    std::vector<GlRenderer::RecordedDraw>* record = nullptr;
    GlRenderer::RecordedDraw::Pass recordAs = GlRenderer::RecordedDraw::Pass::Main;
    int recordW = 0, recordH = 0;

    // Lighting of the current collection.
    EnvironmentSettings env;
    Vec3 sunDir{0, -1, 0};
    Vec3 sunColor{1};
    bool sunShadows = true;
    struct PointLight {
        Vec3 pos;
        float range;
        Vec3 color;
        Vec4 cone{0, 0, 0, 1};  // as the shader's uPointCone
        bool spot() const { return cone.w != 1 || cone.x != 0 || cone.y != 0 || cone.z != 0; }
        // 0..1: how much of the lamp's light goes towards p.
        float coneAt(const Vec3& p) const {
            const Vec3 d = p - pos;
            const float len = glm::length(d);
            if (len < 1e-6f) return 1;
            return std::clamp(cone.w + glm::dot(d / len, Vec3(cone)), 0.0f, 1.0f);
        }
    };
    std::vector<PointLight> points;
    std::vector<const PointLight*> lit;  // those the current view uses

    explicit Impl(Platform& p) : platform(p) {}

    ~Impl();

    static void freeMesh(MeshGpu& m);

    // The variant for this view; null (logged once) when it does not build.
    Program* mainProgram(bool shadows, int bucket, bool cut = false);
    static int bucketFor(int lights);

    bool init();

    MeshGpu* meshGpu(const MeshPtr& m);

    void purge();

    // Whether the item's caster has stood still long enough to be cached; notes a cached one
    // that moved or changed.
    bool track(const Renderer& r, const Item& it);
    bool inStaticShadow(const Item& it) const;

    void collect(Scene& scene);

    // One draw call: the instances [first, first + count) of the uploaded buffer.
    struct Group {
        MeshGpu* mesh;
        std::size_t first, count;
        float near;  // (m, squared) the closest of its instances to the eye
    };
    std::vector<Group> groups;

    // Uploads the instances of `visible` grouped by mesh; with an eye, the groups go nearest
    // first, so the depth test spares the shading of what they hide.
    void upload(const Vec3* eye);

    // Draws the uploaded groups, one call per mesh.
    void issue(RenderStats& stats);

    void drawInstanced(RenderStats& stats, const Vec3* eye = nullptr);

    // The sun's view of a square of 2 half + 1 texels around texel (ix, iy), depth zc +- 400 m.
    static Mat4 sunProjection(const Mat4& lv, std::int64_t ix, std::int64_t iy, float zc,
                              float texel, float half);

    // Sets up the state every sun pass draws with.
    void beginSunDraw(const DepthMap& map, const Mat4& vp);

    // Draws every settled caster inside the cache's square into the cache, centred on
    // (ix, iy); false when there is no cache map.
    bool redrawStaticShadow(const Mat4& lv, std::int64_t ix, std::int64_t iy, float zc, float texel,
                            int size, RenderStats& stats);

    // Renders the sun's depth for the area in front of the camera; returns its view-projection.
    bool shadowPass(const Camera& cam, const QualityLevel& prof, const Detail& detail,
                    const Frustum& view, Mat4& shadowVP, RenderStats& stats);

    Vec3 ambientOf(const Camera& cam) const {
        return glm::max(rgb(env.ambient), rgb(cam.ambientFloor));
    }

    void setLighting(Program& p, const Camera& cam);

    struct ViewSetup {
        Mat4 vp{1};
        Detail detail;
    };
    ViewSetup setupView(Camera& cam, int w, int h, bool mainView) const;

    // The sun's pass of the main view, drawn ahead of the other views: llvmpipe rasterises it
    // while they are prepared, instead of making the main view wait for it.
    struct EarlyShadow {
        const Camera* cam = nullptr;
        bool on = false;
        Mat4 vp{1};
    } early;
    void shadowAhead(Camera& cam, int w, int h, RenderStats& stats);

    void renderView(Scene& scene, Camera& cam, int w, int h, GLuint fbo, bool mainView,
                    RenderStats& stats);

    void drawTrails(Scene& scene, const Mat4& vp, const Vec3& camPos, RenderStats& stats);

    void drawClouds(Scene& scene, const Mat4& vp, const Vec3& camPos, RenderStats& stats);

    void drawParticles(const Camera& cam, const Mat4& vp, const Vec3& camPos, RenderStats& stats);

    bool validSize(int w, int h, const char* what) const;

    RtEntry* targetOf(Camera& cam);

    Vec2 gameSize() const;
    // The 3D view's own resolution: the screen's, scaled by the quality level.
    Vec2 renderSize() const;

    unsigned textureNamed(const std::string& name) const;
};

}  // namespace tv::gl
