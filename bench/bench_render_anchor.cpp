// BM_RenderAnchor/N: the bare twin of BM_RenderFrame/N. The same run is built and drawn by the
// game's renderer, which records one frame's instances pass by pass (the sun's pass whole,
// cached part included); then every timed frame draws exactly those instances with plain GL:
// one instanced call per mesh, the same 2048 x 2048 sun map drawn whole every frame, the
// minimap's view, and the main view lit by the sun through the same four shadow taps, blitted
// to the window's stand-in. No culling, detail picking, lamps, fog, sky, particles or UI.
//
// The game's own frame is drawn and timed between the anchor's frames, under the same load:
// ours_ms and ratio (ours over the anchor) are the figure; the goal is ratio <= 1.3.
#include <benchmark/benchmark.h>

#include <glm/gtc/type_ptr.hpp>
#include <map>

#include "platform/environment.h"
#include "platform/render.h"
#include "render_run.h"

namespace {

using namespace tvbench;
using Pass = tv::gl::GlRenderer::RecordedDraw::Pass;

// Depth-only pass for the sun map. Each instance's matrix arrives as four vec4 columns in
// locations 3 to 6, since a mat4 attribute takes four slots; issue() points those slots at the
// recorded instances.
const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";
// Writes no colour: the sun's framebuffer has only a depth attachment, which the rasteriser fills
// by itself.
const char* kDepthFs = "#version 330 core\nvoid main() {}\n";

// Shared by the minimap and main programs. The normal is turned by the model matrix and passed
// flat, so a triangle has one normal; its length is restored in the fragment shader.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
out vec3 vWorld;
flat out vec3 vNormal;
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
    vec4 w = M * vec4(aPos, 1.0);
    vNormal = mat3(M) * aNormal;
    vWorld = w.xyz;
    gl_Position = uViewProj * w;
}
)";
const char* kLitFs = R"(
in vec3 vWorld;
flat in vec3 vNormal;
out vec4 fragColor;
uniform vec3 uSunDir;
#if SHADOWS
uniform mat4 uShadowVP;
uniform float uShadowTexel;
uniform sampler2DShadow uShadowMap;
#endif
void main() {
    vec3 n = normalize(vNormal);
    float ndl = max(dot(n, -uSunDir), 0.0);
    float sh = 1.0;
#if SHADOWS
    if (ndl > 0.0) {
        vec3 p = (uShadowVP * vec4(vWorld, 1.0)).xyz * 0.5 + 0.5;
        float z = p.z - 0.001;
        vec2 h = vec2(0.5 * uShadowTexel, -0.5 * uShadowTexel);
        sh = 0.25 * (textureLod(uShadowMap, vec3(p.xy - h.xx, z), 0.0) +
                     textureLod(uShadowMap, vec3(p.xy + h.xy, z), 0.0) +
                     textureLod(uShadowMap, vec3(p.xy - h.xy, z), 0.0) +
                     textureLod(uShadowMap, vec3(p.xy + h.xx, z), 0.0));
    }
#endif
    fragColor = vec4(vec3(0.3) + vec3(0.7) * ndl * sh, 1.0);
}
)";

// Returns a linked program, or 0 on failure. Compile status is not read separately, since a stage
// that failed to compile also makes the link fail.
GLuint program(const std::string& vs, const std::string& fs) {
    auto stage = [](GLenum type, const std::string& src) {
        GLuint s = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader attached to a program is only marked here and goes away with the program, so the
    // linked result is not affected.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// The recorded instances of one pass, grouped by mesh, ready to draw.
struct BarePass {
    // One instanced call: mesh is an index into Anchor's meshes_, while first and count are in
    // instances, not floats or bytes.
    struct Group {
        std::size_t mesh, first, count;
    };
    std::vector<Group> groups;
    std::vector<float> instances;  // 16 floats each
    GLuint buffer = 0;
    std::int64_t triangles = 0;
    // Size of the target the pass was recorded for. It sizes the minimap's framebuffer, viewport
    // and aspect, and stays 0 when the pass recorded nothing.
    int width = 0, height = 0;
};

// Owns the GL copies of the recorded meshes, the instance buffers, the programs and the targets.
// It needs the same current GL context from construction to destruction, and ok must be checked
// before draw().
class Anchor {
  public:
    bool ok = false;
    BarePass passes[3];  // by Pass

    // Sorts the draws by pass and mesh, so that a mesh drawn many times in a pass becomes one
    // group with its matrices side by side. The mesh copies are shared by the three passes.
    explicit Anchor(const std::vector<tv::gl::GlRenderer::RecordedDraw>& draws) {
        std::map<const tv::Mesh*, std::vector<const tv::gl::GlRenderer::RecordedDraw*>> byMesh[3];
        for (const auto& d : draws) byMesh[int(d.pass)][d.mesh.get()].push_back(&d);
        for (int p = 0; p < 3; ++p) {
            BarePass& bp = passes[p];
            for (auto& [mesh, list] : byMesh[p]) {
                const std::size_t m = meshIndex(list.front()->mesh);
                // The start is read before the group's matrices are appended. With 3 instances of
                // one mesh and then 2 of another, the groups are first 0, count 3 and first 3,
                // count 2.
                bp.groups.push_back({m, bp.instances.size() / 16, list.size()});
                for (const auto* d : list) {
                    const float* f = glm::value_ptr(d->model);
                    bp.instances.insert(bp.instances.end(), f, f + 16);
                    bp.width = d->width;
                    bp.height = d->height;
                }
                bp.triangles += std::int64_t(meshes_[m].indexCount / 3) * std::int64_t(list.size());
            }
            // Made for an empty pass too, so draw() can upload all three without a test.
            glGenBuffers(1, &bp.buffer);
        }
        depth_ = program(kDepthVs, kDepthFs);
        litShadowed_ =
            program(kLitVs, std::string("#version 330 core\n#define SHADOWS 1\n") + kLitFs);
        lit_ = program(kLitVs, std::string("#version 330 core\n#define SHADOWS 0\n") + kLitFs);
        // makeTargets() reads the minimap's size from its pass, so it has to come after the loop
        // above. It is skipped when a program is missing.
        ok = depth_ && litShadowed_ && lit_ && makeTargets();
    }
    // Also right after a failed set-up: GL ignores the name 0 in these deletes, so whatever was
    // not created is passed over.
    ~Anchor() {
        for (auto& m : meshes_) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& p : passes) glDeleteBuffers(1, &p.buffer);
        glDeleteProgram(depth_);
        glDeleteProgram(litShadowed_);
        glDeleteProgram(lit_);
        glDeleteFramebuffers(3, fbos_);
        glDeleteTextures(1, &sunMap_);
        glDeleteRenderbuffers(4, rbs_);
    }
    // A copy would delete the same GL names a second time.
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    // One frame: instances uploaded, sun map, minimap, main view, blit to `target`.
    void draw(const tv::Mat4& sunVP, const tv::Mat4& viewVP, const tv::Mat4& mapVP,
              const tv::Vec3& sunDir, GLuint target) {
        // The matrices do not change between frames but are sent again each time, so the upload is
        // part of the anchor's timed cost.
        for (auto& p : passes) {
            glBindBuffer(GL_ARRAY_BUFFER, p.buffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.instances.size() * sizeof(float)),
                         p.instances.data(), GL_STREAM_DRAW);
        }
        // The game's renderer draws in this context between the anchor's frames, so the state is
        // set in full here instead of being assumed. The depth mask and the scissor test also
        // matter to the clears below: glClear obeys both.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_CULL_FACE);

        const BarePass& sun = passes[int(Pass::Sun)];
        // The sun map comes first because the main view samples it.
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[0]);
        glViewport(0, 0, kSun, kSun);
        glClear(GL_DEPTH_BUFFER_BIT);
        glCullFace(GL_FRONT);
        glFrontFace(GL_CCW);
        // Pushes the stored depths away from the sun, by slope and by a constant, against surfaces
        // shadowing themselves. It is switched off after the pass so that the colour passes keep
        // their true depth.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        glUseProgram(depth_);
        glUniformMatrix4fv(glGetUniformLocation(depth_, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(sunVP));
        issue(sun);
        glDisable(GL_POLYGON_OFFSET_FILL);

        // Culling back faces with clockwise as front drops triangles that are counter-clockwise on
        // screen, the same screen winding the sun's pass drops by culling front faces with
        // counter-clockwise as front.
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        const BarePass& map = passes[int(Pass::Texture)];
        // Without recorded minimap draws the whole view is left out, its clear included.
        if (!map.groups.empty()) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbos_[1]);
            glViewport(0, 0, map.width, map.height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glUseProgram(lit_);
            glUniformMatrix4fv(glGetUniformLocation(lit_, "uViewProj"), 1, GL_FALSE,
                               glm::value_ptr(mapVP));
            glUniform3fv(glGetUniformLocation(lit_, "uSunDir"), 1, glm::value_ptr(sunDir));
            issue(map);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[2]);
        glViewport(0, 0, kW, kH);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(litShadowed_);
        glUniformMatrix4fv(glGetUniformLocation(litShadowed_, "uViewProj"), 1, GL_FALSE,
                           glm::value_ptr(viewVP));
        // The same matrix the map was drawn with; any difference would shift the shadows off their
        // casters.
        glUniformMatrix4fv(glGetUniformLocation(litShadowed_, "uShadowVP"), 1, GL_FALSE,
                           glm::value_ptr(sunVP));
        glUniform3fv(glGetUniformLocation(litShadowed_, "uSunDir"), 1, glm::value_ptr(sunDir));
        glUniform1f(glGetUniformLocation(litShadowed_, "uShadowTexel"), 1.0f / float(kSun));
        // The sampler reads unit 0, which is why unit 0 is made active before the map is bound.
        glUniform1i(glGetUniformLocation(litShadowed_, "uShadowMap"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sunMap_);
        issue(passes[int(Pass::Main)]);
        glBindTexture(GL_TEXTURE_2D, 0);

        // Source and target are both kW x kH, so pixels are copied one to one and nearest
        // filtering loses nothing.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos_[2]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

  private:
    static constexpr int kSun = 2048;
    struct MeshGl {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
    };
    std::vector<MeshGl> meshes_;
    // Mesh address to its place in meshes_, so a mesh that appears in several passes is uploaded
    // once. It is looked up only while the constructor runs.
    std::map<const tv::Mesh*, std::size_t> index_;
    GLuint depth_ = 0, litShadowed_ = 0, lit_ = 0;
    // Framebuffers in order: sun map, minimap, main view. The renderbuffers go in pairs of colour
    // and depth, 0 and 1 for the minimap, 2 and 3 for the main view.
    GLuint fbos_[3] = {}, sunMap_ = 0, rbs_[4] = {};

    // Returns the mesh's index, uploading it on first sight. Vertices are interleaved as position
    // and normal, 6 floats or 24 bytes, with the normal at byte 12.
    std::size_t meshIndex(const tv::MeshPtr& mesh) {
        auto it = index_.find(mesh.get());
        if (it != index_.end()) return it->second;
        MeshGl g;
        std::vector<float> v;
        for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
            // A mesh with fewer normals than positions gets straight up for the rest, so every
            // vertex has the full 24 bytes.
            const tv::Vec3 p = mesh->positions[i],
                           n = i < mesh->normals.size() ? mesh->normals[i] : tv::Vec3(0, 1, 0);
            v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24,
                              reinterpret_cast<void*>(std::uintptr_t(12)));
        glGenBuffers(1, &g.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * 4),
                     mesh->indices.data(), GL_STATIC_DRAW);
        // Only the enabling and the once-per-instance step are stored here. The pointers wait for
        // issue(), because they depend on the pass's buffer and the group's start.
        for (int k = 0; k < 4; ++k) {
            glEnableVertexAttribArray(GLuint(3 + k));
            glVertexAttribDivisor(GLuint(3 + k), 1);
        }
        // The index buffer's binding belongs to the vertex array, so it stays recorded after this
        // unbinding.
        glBindVertexArray(0);
        g.indexCount = GLsizei(mesh->indices.size());
        meshes_.push_back(g);
        return index_[mesh.get()] = meshes_.size() - 1;
    }

    // Draws each group with one call under the program and framebuffer already bound. The pass's
    // instances must have been uploaded before.
    void issue(const BarePass& p) {
        for (const auto& g : p.groups) {
            const MeshGl& m = meshes_[g.mesh];
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, p.buffer);
            // The group's start is put into the attribute offsets, as the draw call takes no first
            // instance. For first = 3 and column k = 2 the offset is 3 * 64 + 2 * 16 = 224 bytes.
            for (int k = 0; k < 4; ++k)
                glVertexAttribPointer(GLuint(3 + k), 4, GL_FLOAT, GL_FALSE, 64,
                                      reinterpret_cast<void*>(g.first * 64 + std::size_t(k) * 16));
            glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(g.count));
        }
        glBindVertexArray(0);
    }

    // Creates the three framebuffers and returns whether all of them are complete.
    bool makeTargets() {
        glGenFramebuffers(3, fbos_);
        glGenRenderbuffers(4, rbs_);
        glGenTextures(1, &sunMap_);
        glBindTexture(GL_TEXTURE_2D, sunMap_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kSun, kSun, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a lookup return the result of comparing depths, as sampler2DShadow requires: lit
        // where the reference is less than or equal to the stored depth.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbos_[0]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sunMap_, 0);
        // With no colour attachment, a draw or read buffer that names one would leave the
        // framebuffer incomplete on desktop GL 3.3.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        const BarePass& map = passes[int(Pass::Texture)];
        // At least 1 x 1, because a zero-sized attachment makes a framebuffer incomplete and an
        // empty minimap pass has size 0.
        const int sizes[2][2] = {{std::max(map.width, 1), std::max(map.height, 1)}, {kW, kH}};
        for (int t = 0; t < 2; ++t) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbos_[1 + t]);
            glBindRenderbuffer(GL_RENDERBUFFER, rbs_[2 * t]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, sizes[t][0], sizes[t][1]);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      rbs_[2 * t]);
            glBindRenderbuffer(GL_RENDERBUFFER, rbs_[2 * t + 1]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sizes[t][0], sizes[t][1]);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      rbs_[2 * t + 1]);
            ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }
};

// The sun's view as the game's renderer places it for this camera (2048 map, 90 m half side).
tv::Mat4 sunViewOf(const tv::Camera& cam, const tv::Vec3& sunDir) {
    const float S = 90;
    const tv::Vec3 fwd = cam.transform().forward();
    // The square's centre lies 45 m ahead when the camera looks level, so along a view lined up
    // with the map it reaches 45 m behind and 135 m ahead. Looking down shortens that shift.
    tv::Vec3 center = cam.transform().position() + tv::Vec3(fwd.x, 0, fwd.z) * (S * 0.5f);
    center.y = 0;
    // lookAt breaks down when up is parallel to the view direction, so a nearly vertical sun uses
    // the z axis instead.
    const tv::Vec3 up = std::abs(sunDir.y) > 0.99f ? tv::Vec3(0, 0, 1) : tv::Vec3(0, 1, 0);
    const tv::Mat4 lv = glm::lookAt(tv::Vec3(0), sunDir, up);
    const tv::Vec3 c = tv::Vec3(lv * tv::Vec4(center, 1));
    // lookAt faces down negative z, so -c.z is the centre's distance along the sun's direction;
    // the range takes in 400 m on either side of it.
    return glm::ortho(c.x - S, c.x + S, c.y - S, c.y + S, -c.z - 400, -c.z + 400) * lv;
}

// Projection times view for a game camera, its far plane cut to farLimit. orthographicSize is half
// the height: size 50 at aspect 2 spans 200 by 100. In perspective the near plane is kept above
// zero, where the projection would degenerate.
tv::Mat4 viewProjOf(const tv::Camera& cam, float aspect, float farLimit) {
    const float far = std::min(cam.farClipPlane, farLimit);
    tv::Mat4 proj;
    if (cam.orthographic) {
        const float oh = cam.orthographicSize, ow = oh * aspect;
        proj = glm::ortho(-ow, ow, -oh, oh, cam.nearClipPlane, far);
    } else {
        proj = glm::perspective(cam.fieldOfView * tv::kDeg2Rad, aspect,
                                std::max(cam.nearClipPlane, 0.001f), far);
    }
    return proj * cam.viewMatrix();
}

// Warms the game's renderer up, records one of its frames, checks the recording, then alternates
// the game's frame and the anchor's in each iteration. Only the anchor's frame counts as benchmark
// time.
void BM_RenderAnchor(benchmark::State& state) {
    RenderRun r;
    if (!r.build(state, int(state.range(0)), false)) return;
    tv::Scene& scene = r.scene();
    tv::gl::GlRenderer& ours = *r.renderer;
    Target target;
    auto ourFrame = [&] {
        r.keepTripAlive();
        scene.step(kFrame);
        ours.update(scene);
        ours.drawFrame(scene, kW, kH, target.fbo, r.ui);
    };
    // Warm-up comes before the recording, so the recorded frame is not one of the renderer's
    // first.
    for (int i = 0; i < kWarmFrames; ++i) ourFrame();
    std::vector<tv::gl::GlRenderer::RecordedDraw> draws;
    // Has to be asked for before the frame it applies to; ourFrame() then fills draws. The stats
    // are copied straight after, while they still describe that same frame.
    ours.recordNextFrame(&draws);
    ourFrame();
    glFinish();
    const tv::RenderStats recorded = ours.stats();
    Anchor anchor(draws);
    if (!anchor.ok) {
        state.SkipWithError("the anchor's GL set-up failed");
        return;
    }
    const BarePass& sunPass = anchor.passes[int(Pass::Sun)];
    const BarePass& mainPass = anchor.passes[int(Pass::Main)];
    if (sunPass.triangles == 0 || mainPass.triangles == 0) {
        state.SkipWithError("the recorded frame has no sun pass or no main view");
        return;
    }
    // The recorded sun pass is the whole map: its cached part and what moves.
    if (recorded.shadowCacheRedraws != 1 || sunPass.triangles != recorded.shadowTriangles) {
        state.SkipWithError("the recorded sun pass is not the whole map");
        return;
    }

    tv::Camera* cam = tv::Camera::main(scene);
    tv::Camera* mapCam = nullptr;
    for (tv::Camera* c : scene.FindObjectsOfType<tv::Camera>())
        if (c->isActiveAndEnabled() && c->targetTexture) mapCam = c;
    if (!cam) {
        state.SkipWithError("no main camera");
        return;
    }
    // The environment's direction is only the fallback. The strongest active directional light
    // replaces it; on equal intensity the first found stays, and one of zero intensity is never
    // taken.
    tv::Vec3 sunDir = glm::normalize(tv::Environment::current(scene).sunDir);
    float best = 0;
    for (tv::Light* l : scene.FindObjectsOfType<tv::Light>())
        if (l->isActiveAndEnabled() && l->type == tv::Light::Type::Directional &&
            l->intensity > best) {
            best = l->intensity;
            sunDir = l->transform().forward();
        }
    const float drawDistance = r.world->platform.quality.current().drawDistance;
    const BarePass& mapPass = anchor.passes[int(Pass::Texture)];

    double oursSeconds = 0, oursCpu = 0, anchorSeconds = 0, anchorCpu = 0;
    for (auto _ : state) {
        // The game's step and its own frame are kept out of the benchmark's time; they are
        // measured by hand below.
        state.PauseTiming();
        r.keepTripAlive();
        scene.step(kFrame);
        const double t1 = now(), c1 = processCpu();
        ours.update(scene);
        ours.drawFrame(scene, kW, kH, target.fbo, r.ui);
        // Waits for the GPU, so that the game's pending work is not charged to the anchor's frame
        // that follows.
        glFinish();
        const double t2 = now(), c2 = processCpu();
        oursSeconds += t2 - t1;
        oursCpu += c2 - c1;
        state.ResumeTiming();
        // The cameras are read anew after each step, while the instances stay those of the
        // recorded frame. The limit of 1e9 leaves the minimap camera its own far plane.
        anchor.draw(
            sunViewOf(*cam, sunDir), viewProjOf(*cam, float(kW) / kH, drawDistance),
            mapCam ? viewProjOf(*mapCam, float(mapPass.width) / float(std::max(mapPass.height, 1)),
                                1e9f)
                   : tv::Mat4(1),
            sunDir, target.fbo);
        glFinish();
        anchorSeconds += now() - t2;
        anchorCpu += processCpu() - c2;
    }
    // As in the other render benchmarks, no counters are reported when the run did not hold.
    if (!r.held(state)) return;
    const double frames = double(state.iterations());
    state.counters["sun_tris"] = double(sunPass.triangles);
    state.counters["main_tris"] = double(mainPass.triangles);
    state.counters["map_tris"] = double(mapPass.triangles);
    state.counters["ours_ms"] = 1000.0 * oursSeconds / frames;
    state.counters["ours_work_ms"] = 1000.0 * oursCpu / frames;
    state.counters["work_ms"] = 1000.0 * anchorCpu / frames;
    // A ratio of sums, not a mean of per-frame ratios: 0.39 s against 0.30 s gives 1.3. The lower
    // bound keeps the divisor from being zero.
    state.counters["ratio"] = oursSeconds / std::max(anchorSeconds, 1e-9);
    state.counters["work_ratio"] = oursCpu / std::max(anchorCpu, 1e-9);
    state.counters["vehicles"] = double(state.range(0));
}
// A fixed iteration count stops the library from calling the function again with growing counts,
// which would rebuild the run each time.
BENCHMARK(BM_RenderAnchor)
    ->Arg(300)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
