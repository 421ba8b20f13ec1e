#include "platform/backends/sdl_gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/backends/sdl_gl/particles.h"
#include "platform/backends/sdl_gl/ui_draw.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/occlusion.h"
#include "platform/platform.h"
#include "platform/trail.h"

namespace tv::gl {

namespace {

// ---- shaders ----

// The main shaders are built in variants (shadows or not, how many point lights), each
// with its own #defines: llvmpipe runs every branch and every loop trip of a shader for all
// pixels, so whatever a frame does not use must not be in its shader at all.
const char* kMainVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
out vec3 vWorld;
// Faces are flat (every vertex of a face has its normal), so normal and colour are flat:
// flat values cost llvmpipe's triangle setup nothing, and the setup is on the main thread.
flat out vec3 vNormal;
flat out vec4 vColor;
flat out vec4 vEmission;
#if CUT
// 1 for what may stand between the camera and the point it follows; the instance's emission
// w carries it as 2 on top of its unlit flag.
flat out float vCut;
#endif
void main() {
    mat4 M = mat4(iM0, iM1, iM2, iM3);
    vec4 w = M * vec4(aPos, 1.0);
    // Inverse-transpose of a rotation-and-scale matrix without inverting it.
    vec3 s2 = vec3(dot(M[0].xyz, M[0].xyz), dot(M[1].xyz, M[1].xyz), dot(M[2].xyz, M[2].xyz));
    vNormal = mat3(M) * (aNormal / max(s2, vec3(1e-8)));
    vWorld = w.xyz;
    vColor = aColor * iColor;
    vEmission = iEmission;
#if CUT
    vCut = iEmission.w > 1.5 ? 1.0 : 0.0;
    vEmission.w -= 2.0 * vCut;
#endif
    gl_Position = uViewProj * w;
}
)";

const char* kMainFs = R"(
in vec3 vWorld;
flat in vec3 vNormal;
flat in vec4 vColor;
flat in vec4 vEmission;
out vec4 fragColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
#if CUT
// What stands in a cone from the camera round the way to the followed point (its radius at
// the point), short of the point by a clearance, is drawn see-through: an ordered dither
// leaves out three pixels in four at the cone's heart, fewer towards its wall.
flat in float vCut;
uniform vec3 uCutTo;
uniform vec2 uCutSize;  // radius, clearance
const int kBayer[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
#endif
#if POINTS > 0
uniform vec4 uPointPos[POINTS];
uniform vec3 uPointColor[POINTS];
// The first two lamps may be spots (the view's nearest headlights go there): a cone's axis
// and -cos(edge), both over the width of its soft edge; a lamp shining all round has
// (0, 0, 0, 1). The cone costs at every pixel, so the other lamps shine all round.
uniform vec4 uPointCone[POINTS > 1 ? 2 : 1];
#endif
#if SHADOWS
// The sun's projection is orthographic: its position follows from the world position with
// no divide, and working it out per pixel (on the rasteriser's threads) is cheaper than
// interpolating it (on the main thread's triangle setup).
uniform mat4 uShadowVP;
uniform float uShadowTexel;
uniform sampler2DShadow uShadowMap;
// Four filtered taps half a texel apart: each is a 2 x 2 comparison, together a 3 x 3
// footprint with smooth weights, so the map's texels do not show as steps up close.
float shadowAt(float ndl) {
    vec3 p = (uShadowVP * vec4(vWorld, 1.0)).xyz * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - (0.0008 + 0.002 * (1.0 - ndl));
    vec2 h = vec2(0.5 * uShadowTexel, -0.5 * uShadowTexel);
    return 0.25 * (textureLod(uShadowMap, vec3(p.xy - h.xx, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy + h.xy, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy - h.xy, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy + h.xx, z), 0.0));
}
#endif
void main() {
#if CUT
    if (vCut > 0.5) {
        vec3 ab = uCutTo - uCamPos;
        float len = max(length(ab), 1e-3);
        vec3 rel = vWorld - uCamPos;
        float along = dot(rel, ab) / len;
        // A cone from the eye: on screen a round hole of the radius the point shows at.
        float off = length(rel - ab * (along / len)) * len / max(along, 1e-3);
        float keep = max(smoothstep(0.6, 1.0, off / uCutSize.x),
                         smoothstep(len - uCutSize.y - 2.0, len - uCutSize.y, along));
        ivec2 q = ivec2(gl_FragCoord.xy) & 3;
        if ((float(kBayer[q.y * 4 + q.x]) + 0.5) / 16.0 >= mix(0.25, 1.0, keep)) discard;
    }
#endif
    vec3 col = vColor.rgb;
    if (vEmission.a < 0.5) {
        vec3 n = normalize(vNormal);
        float ndl = max(dot(n, -uSunDir), 0.0);
#if SHADOWS
        float sh = ndl > 0.0 ? shadowAt(ndl) : 1.0;
#else
        float sh = 1.0;
#endif
        vec3 light = uAmbient * (0.7 + 0.3 * n.y) + uSunColor * ndl * sh;
#if POINTS > 0
        // w holds 1 / range. Written out light by light: constant indices keep the uniforms
        // out of per-pixel gathers.
#define LAMP(i, CONE)                                                          \
        {                                                                      \
            vec3 d = uPointPos[i].xyz - vWorld;                                \
            float d2 = dot(d, d);                                              \
            float inv = inversesqrt(max(d2, 1e-8));                            \
            float att = max(1.0 - d2 * inv * uPointPos[i].w, 0.0);             \
            CONE(i)                                                            \
            light += uPointColor[i] * (att * att * max(dot(n, d) * inv, 0.0)); \
        }
#define WITH_CONE(i) att *= clamp(uPointCone[i].w - dot(d, uPointCone[i].xyz) * inv, 0.0, 1.0);
#define NO_CONE(i)
#define POINT_LIGHT(i) LAMP(i, NO_CONE)
        LAMP(0, WITH_CONE)
#if POINTS > 1
        LAMP(1, WITH_CONE)
#endif
#if POINTS > 2
        POINT_LIGHT(2)
        POINT_LIGHT(3)
#endif
#if POINTS > 4
        POINT_LIGHT(4)
        POINT_LIGHT(5)
        POINT_LIGHT(6)
        POINT_LIGHT(7)
#endif
#endif
        col *= light;
    }
    col += vEmission.rgb;
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, col, f), vColor.a);
}
)";

const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

const char* kShadowFs = R"(#version 330 core
void main() {}
)";

// The sky is drawn after the opaque meshes on the far plane, so only the pixels that show it
// are shaded; the view ray is affine across the screen and comes from the vertices.
const char* kSkyVs = R"(#version 330 core
uniform mat4 uInvViewProj;
out vec3 vRay;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
    vRay = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec3 vRay;
out vec4 fragColor;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
void main() {
    vec3 dir = normalize(vRay);
    vec3 c = dir.y > 0.0 ? mix(uHorizon, uSky, pow(clamp(dir.y * 1.6, 0.0, 1.0), 0.7))
                         : uHorizon * 0.92;
    float sd = max(dot(dir, -uSunDir), 0.0);
    c += uSunColor * (pow(sd, 600.0) * 1.2 + pow(sd, 24.0) * 0.12);
    fragColor = vec4(c, 1.0);
}
)";

// Rain is lit per vertex, never per pixel: the lamps the view's meshes take (its nearest
// point lights) add to the scene's light at each corner, so a drop falling past a street
// light or through a headlight's beam shows as a bright streak for four vertices' work.
const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uLight;  // smoke and dust take the scene's light; fire and sparks glow
uniform int uAdditive;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
flat out float vShape;
void main() {
    float stretch = max(iParams.x, 1.0);
    vec3 up = stretch > 1.0 ? vec3(0.0, 1.0, 0.0) : uCamUp;
    vec3 p = iPosSize.xyz + uCamRight * aCorner.x * iPosSize.w * 0.5
           + up * aCorner.y * iPosSize.w * 0.5 * stretch;
    vec4 c = iColor;
    // Drops come lit (by the view's lamps, on the CPU); smoke and dust take the scene's light.
    bool drop = iParams.y > 0.5 && iParams.y < 1.5;
    if (!drop && uAdditive == 0) c.rgb *= uLight;
    vUv = aCorner;
    vColor = c;
    vShape = iParams.y;
    vWorld = p;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

const char* kParticleFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
flat in float vShape;
out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float r = length(vUv);
    float a;
    if (vShape > 1.5) a = smoothstep(1.0, 0.0, r);
    else if (vShape > 0.5) a = (1.0 - abs(vUv.x)) * smoothstep(1.0, 0.5, abs(vUv.y));
    else a = smoothstep(1.0, 0.25, r);
    if (a <= 0.003) discard;
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, vColor.rgb, f), vColor.a * a);
}
)";

const char* kTrailVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kTrailFs = R"(#version 330 core
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, vColor.rgb, f), vColor.a * f);
}
)";

// A cloud: a horizontal quad whose soft shape is three overlapping lobes placed by its seed.
const char* kCloudVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aShape;  // seed 0..1, opacity
uniform mat4 uViewProj;
out vec2 vUv;
out vec3 vWorld;
flat out vec4 vLobes;
flat out float vAlpha;
void main() {
    float s = aShape.x * 6.2831853;
    vLobes = 0.4 * vec4(cos(s), sin(s), cos(s + 2.4), sin(s + 2.4));
    vAlpha = aShape.y;
    vUv = aUv;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kCloudFs = R"(#version 330 core
in vec2 vUv;
in vec3 vWorld;
flat in vec4 vLobes;
flat in float vAlpha;
out vec4 fragColor;
uniform vec3 uColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float a = max(1.0 - length(vUv * 1.2),
                  max(1.0 - length((vUv - vLobes.xy) * 1.9), 1.0 - length((vUv - vLobes.zw) * 1.6)));
    a = smoothstep(0.0, 0.75, a) * vAlpha;
    if (a <= 0.003) discard;
    float fd = uFogDensity * length(vWorld - uCamPos);
    fragColor = vec4(mix(uFogColor, uColor, exp(-fd * fd)), a);
}
)";

GLuint compileShader(GLenum type, const char* src, const char* what) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        Log::error(std::string("renderer: shader ") + what + " does not compile: " + buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locs;
    bool build(const char* vs, const char* fs, const char* what) {
        GLuint v = compileShader(GL_VERTEX_SHADER, vs, what),
               f = compileShader(GL_FRAGMENT_SHADER, fs, what);
        if (!v || !f) {
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            return false;
        }
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            glGetProgramInfoLog(id, sizeof buf, nullptr, buf);
            Log::error(std::string("renderer: program ") + what + " does not link: " + buf);
            glDeleteProgram(id);
            id = 0;
        }
        return id != 0;
    }
    GLint loc(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locs.emplace(name, l);
        return l;
    }
    void set(const char* n, const Mat4& m) {
        glUniformMatrix4fv(loc(n), 1, GL_FALSE, glm::value_ptr(m));
    }
    void set(const char* n, const Vec3& v) { glUniform3fv(loc(n), 1, glm::value_ptr(v)); }
    void set(const char* n, float v) { glUniform1f(loc(n), v); }
    void set(const char* n, int v) { glUniform1i(loc(n), v); }
    ~Program() {
        if (id) glDeleteProgram(id);
    }
};

Vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

// A colour (texture) and depth target.
struct Fbo {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    bool ensure(int width, int height) {
        if (fbo && w == width && h == height) return true;
        destroy();
        w = width;
        h = height;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {
            Log::warning("renderer: no " + std::to_string(w) + " x " + std::to_string(h) +
                         " target");
            destroy();
        }
        return ok;
    }
    void destroy() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        w = h = 0;
    }
};

// A square depth texture the sun's view draws into and the main view compares against.
struct DepthMap {
    GLuint fbo = 0, tex = 0;
    int size = 0;
    bool ensure(int n) {
        if (fbo && size == n) return true;
        destroy();
        size = n;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // 16 bits: steps of about a centimetre over the map's depth, far finer than its bias,
        // at half the memory the pass writes and the main view reads.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, n, n, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) destroy();
        return ok;
    }
    void destroy() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (tex) glDeleteTextures(1, &tex);
        fbo = tex = 0;
        size = 0;
    }
};

struct Instance {
    float model[16];
    float color[4];
    float emission[4];  // w: 1 = unlit
};

struct MeshGpu {
    std::weak_ptr<const Mesh> mesh;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

struct Item {
    MeshGpu* mesh;
    MeshGpu* coarse;  // drawn instead when it covers few pixels; may be null
    Instance inst;
    Bounds bounds;
    float size;  // (m) the diagonal of its bounds
    bool transparent;
    bool castShadows;
    std::uint32_t layerBit;
    std::uint32_t slot;  // its renderer's handle slot: the index of its Track
    bool settled;        // a caster that has stood still for a while
};

struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& vp) {
        Vec4 r[4] = {glm::row(vp, 0), glm::row(vp, 1), glm::row(vp, 2), glm::row(vp, 3)};
        Vec4 p[6] = {r[3] + r[0], r[3] - r[0], r[3] + r[1], r[3] - r[1], r[3] + r[2], r[3] - r[2]};
        std::copy(std::begin(p), std::end(p), planes);
    }
    bool sees(const Bounds& b) const {
        for (auto& p : planes) {
            Vec3 pv(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                    p.z >= 0 ? b.max.z : b.min.z);
            if (glm::dot(Vec3(p), pv) + p.w < 0) return false;
        }
        return true;
    }
};

// Leaves out what would cover less than kMinPixels across in a view: a wheel or a lamp a
// couple of hundred metres away costs its triangles and shows nothing.
// Leaves out what would cover less than kMinPixels across in a view (a wheel or a lamp a
// couple of hundred metres away costs its triangles and shows nothing), and draws a mesh's
// coarse version once it covers fewer than kFinePixels.
struct Detail {
    static constexpr float kMinPixels = 1.5f, kFinePixels = 14.0f;
    Vec3 eye{0};
    float pixelsPerMetre = 0;  // at one metre's distance, or anywhere in an orthographic view
    bool ortho = false;
    // The mesh to draw it with in this view; null when it is too small to show.
    MeshGpu* pick(const Item& it) const {
        float px = it.size * pixelsPerMetre;
        if (!ortho) {
            const Vec3 d = it.bounds.center() - eye;
            const float d2 = glm::dot(d, d);
            if (px * px < kMinPixels * kMinPixels * d2) return nullptr;
            if (it.coarse && px * px < kFinePixels * kFinePixels * d2) return it.coarse;
            return it.mesh;
        }
        if (px < kMinPixels) return nullptr;
        return it.coarse && px < kFinePixels ? it.coarse : it.mesh;
    }
};

// An item as one view draws it.
struct Drawn {
    const Item* item;
    MeshGpu* mesh;
    bool cut = false;  // may stand between the camera and what it follows
};

// Whether the segment a-b passes through the box.
bool segmentHits(const Vec3& a, const Vec3& b, const Bounds& box) {
    float t0 = 0, t1 = 1;
    const Vec3 d = b - a;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-6f) {
            if (a[k] < box.min[k] || a[k] > box.max[k]) return false;
            continue;
        }
        float u = (box.min[k] - a[k]) / d[k], v = (box.max[k] - a[k]) / d[k];
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

struct TrailVertex {
    float pos[3];
    float color[4];
};

struct CloudVertex {
    float pos[3];
    float uv[2];
    float shape[2];
};

// 0..1 from a seed and a number, the same on every machine.
float hash01(std::uint32_t seed, std::uint32_t k) {
    std::uint32_t x = seed * 0x9E3779B9u ^ (k + 0x7F4A7C15u) * 0x85EBCA6Bu;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return float(x >> 8) / float(1u << 24);
}

}  // namespace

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

    ~Impl() {
        for (auto& [id, m] : meshes) freeMesh(m);
        for (auto& [k, e] : rts) e.fbo.destroy();
        game.destroy();
        image.destroy();
        GLuint bufs[] = {instanceVbo, particleQuad, particleVbo, trailVbo, cloudVbo};
        glDeleteBuffers(5, bufs);
        GLuint vaos[] = {emptyVao, particleVao, trailVao, cloudVao};
        glDeleteVertexArrays(4, vaos);
        shadowMap.destroy();
        staticShadow.map.destroy();
    }

    static void freeMesh(MeshGpu& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }

    // The variant for this view; null (logged once) when it does not build.
    Program* mainProgram(bool shadows, int bucket, bool cut = false) {
        Program& p = mains[shadows][bucket][cut];
        if (p.id) return &p;
        if (mainFailed[shadows][bucket][cut]) return nullptr;
        const std::string head = "#version 330 core\n#define SHADOWS " +
                                 std::to_string(shadows ? 1 : 0) + "\n#define POINTS " +
                                 std::to_string(kPointBuckets[bucket]) + "\n#define CUT " +
                                 std::to_string(cut ? 1 : 0) + "\n";
        const std::string vs = head + kMainVs, fs = head + kMainFs;
        if (!p.build(vs.c_str(), fs.c_str(), "main")) {
            mainFailed[shadows][bucket][cut] = true;
            return nullptr;
        }
        return &p;
    }
    static int bucketFor(int lights) {
        int b = 0;
        while (b + 1 < kBuckets && kPointBuckets[b] < lights) ++b;
        return b;
    }

    bool init() {
        ok = mainProgram(false, 0) && shadow.build(kShadowVs, kShadowFs, "shadow") &&
             sky.build(kSkyVs, kSkyFs, "sky") &&
             particle.build(kParticleVs, kParticleFs, "particle") &&
             trail.build(kTrailVs, kTrailFs, "trail") && cloud.build(kCloudVs, kCloudFs, "cloud");
        GLint rb = 0, tex = 0, vp[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
        maxSize = std::max(1, std::min({rb, tex, vp[0], vp[1]}));
        glGenBuffers(1, &instanceVbo);
        glGenVertexArrays(1, &emptyVao);

        glGenVertexArrays(1, &particleVao);
        glBindVertexArray(particleVao);
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenBuffers(1, &particleQuad);
        glBindBuffer(GL_ARRAY_BUFFER, particleQuad);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glGenBuffers(1, &particleVbo);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        for (int k = 0; k < 3; ++k) {
            glEnableVertexAttribArray(1 + k);
            glVertexAttribPointer(1 + k, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                  reinterpret_cast<void*>(std::uintptr_t(k * 16)));
            glVertexAttribDivisor(1 + k, 1);
        }

        glGenVertexArrays(1, &trailVao);
        glBindVertexArray(trailVao);
        glGenBuffers(1, &trailVbo);
        glBindBuffer(GL_ARRAY_BUFFER, trailVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TrailVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(TrailVertex),
                              reinterpret_cast<void*>(std::uintptr_t(12)));
        glBindVertexArray(0);
        glGenVertexArrays(1, &cloudVao);
        glBindVertexArray(cloudVao);
        glGenBuffers(1, &cloudVbo);
        glBindBuffer(GL_ARRAY_BUFFER, cloudVbo);
        for (int k = 0; k < 3; ++k) {
            static constexpr int sizes[3] = {3, 2, 2}, offsets[3] = {0, 12, 20};
            glEnableVertexAttribArray(GLuint(k));
            glVertexAttribPointer(GLuint(k), sizes[k], GL_FLOAT, GL_FALSE, sizeof(CloudVertex),
                                  reinterpret_cast<void*>(std::uintptr_t(offsets[k])));
        }
        glBindVertexArray(0);
        ui = std::make_unique<UiDrawer>();
        return ok;
    }

    MeshGpu* meshGpu(const MeshPtr& m) {
        auto it = meshes.find(m->id);
        if (it != meshes.end()) return &it->second;
        MeshGpu g;
        g.mesh = m;
        const std::size_t n = m->positions.size();
        std::vector<float> v;
        v.reserve(n * 10);
        for (std::size_t i = 0; i < n; ++i) {
            Vec3 p = m->positions[i];
            Vec3 nn = i < m->normals.size() ? m->normals[i] : Vec3(0, 1, 0);
            Color c = i < m->colors.size() ? m->colors[i] : Color::white();
            v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a});
        }
        std::vector<std::uint32_t> idx;
        idx.reserve(m->indices.size());
        for (auto i : m->indices)
            if (i < n) idx.push_back(i);  // indices past the vertices would read outside the buffer
        idx.resize(idx.size() / 3 * 3);
        if (idx.size() != m->indices.size())
            Log::warning("renderer: mesh '" + m->name +
                         "' has indices outside its vertices; dropped");
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        const GLsizei stride = 10 * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(std::uintptr_t(12)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(std::uintptr_t(24)));
        glGenBuffers(1, &g.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(),
                     GL_STATIC_DRAW);
        for (int k = 0; k < 6; ++k) {
            glEnableVertexAttribArray(3 + k);
            glVertexAttribDivisor(3 + k, 1);
        }
        glBindVertexArray(0);
        g.indexCount = GLsizei(idx.size());
        return &meshes.emplace(m->id, g).first->second;
    }

    void purge() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.mesh.expired()) {
                freeMesh(it->second);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = rts.begin(); it != rts.end();) {
            if (it->second.rt.expired()) {
                it->second.fbo.destroy();
                it = rts.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Whether the item's caster has stood still long enough to be cached; notes a cached one
    // that moved or changed.
    bool track(const Renderer& r, const Item& it) {
        const std::uint32_t slot = r.handleSlot();
        if (tracks.size() <= slot) tracks.resize(std::size_t(slot) + 1);
        Track& t = tracks[slot];
        if (t.gen != r.handleGen()) t = Track{r.handleGen()};
        const std::uint64_t pose = r.transform().poseVersion();
        const MeshGpu* cast = it.castShadows ? (it.coarse ? it.coarse : it.mesh) : nullptr;
        const bool cached = staticShadow.epoch && t.cachedIn == staticShadow.epoch;
        if (pose != t.pose || cast != t.shadowMesh) {
            t.pose = pose;
            t.shadowMesh = cast;
            t.still = 0;
            if (cached) staticShadow.dirty = true;
            t.cachedIn = 0;
        } else if (t.still < kSettleFrames) {
            ++t.still;
        }
        if (cached && t.cachedIn) ++staticShadow.seen;
        return cast && t.still >= kSettleFrames;
    }
    bool inStaticShadow(const Item& it) const {
        return staticShadow.epoch && tracks[it.slot].cachedIn == staticShadow.epoch;
    }

    void collect(Scene& scene) {
        items.clear();
        staticShadow.seen = 0;
        static const Material fallback;
        for (Renderer* r : scene.FindObjectsOfType<Renderer>()) {
            if (!r->enabled() || !r->mesh || r->mesh->positions.empty()) continue;
            MeshGpu* g = meshGpu(r->mesh);
            if (g->indexCount == 0) continue;
            MeshGpu* coarse = r->mesh->coarse ? meshGpu(r->mesh->coarse) : nullptr;
            const Material& m = r->sharedMaterial() ? *r->sharedMaterial() : fallback;
            Mat4 M = r->transform().localToWorldMatrix();
            Item it;
            it.mesh = g;
            it.coarse = coarse && coarse->indexCount > 0 ? coarse : nullptr;
            std::memcpy(it.inst.model, glm::value_ptr(M), sizeof it.inst.model);
            const float c[4] = {m.color.r, m.color.g, m.color.b, m.color.a};
            const float e[4] = {m.emissionColor.r * m.emissionColor.a,
                                m.emissionColor.g * m.emissionColor.a,
                                m.emissionColor.b * m.emissionColor.a, m.unlit ? 1.0f : 0.0f};
            std::memcpy(it.inst.color, c, sizeof c);
            std::memcpy(it.inst.emission, e, sizeof e);
            it.bounds = r->mesh->bounds.transformed(M);
            it.size = glm::length(it.bounds.size());
            it.transparent = m.transparent;
            it.castShadows = r->castShadows && !m.transparent;
            it.layerBit = 1u << (static_cast<unsigned>(r->gameObject().layer()) & 31u);
            it.slot = r->handleSlot();
            it.settled = track(*r, it);
            items.push_back(it);
        }
        if (staticShadow.epoch && staticShadow.seen != staticShadow.casters)
            staticShadow.dirty = true;  // a cached caster is gone or disabled

        occluderBoxes.clear();
        for (Occluders* o : scene.FindObjectsOfType<Occluders>())
            if (o->isActiveAndEnabled())
                for (const Bounds& b : o->boxes) occluderBoxes.push_back(&b);

        env = Environment::current(scene);
        sunDir = glm::normalize(env.sunDir);
        sunColor = rgb(env.sunColor) * env.sunIntensity;
        sunShadows = true;
        points.clear();
        float best = 0;
        for (Light* l : scene.FindObjectsOfType<Light>()) {
            if (!l->isActiveAndEnabled() || l->intensity <= 0) continue;
            Vec3 c = rgb(l->color) * l->intensity;
            if (l->type == Light::Type::Directional) {
                float lum = c.r * 0.3f + c.g * 0.59f + c.b * 0.11f;
                if (lum > best) {
                    best = lum;
                    sunDir = l->transform().forward();
                    sunColor = c;
                    sunShadows = l->shadows;
                }
            } else {
                PointLight pl{l->transform().position(), std::max(l->range, 0.01f), c};
                if (l->type == Light::Type::Spot) {
                    // Full light inside three quarters of the cone, none past its edge.
                    const float half = std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDeg2Rad;
                    const float outer = std::cos(half), inner = std::cos(half * 0.75f);
                    const float k = 1.0f / std::max(inner - outer, 1e-3f);
                    pl.cone = Vec4(l->transform().forward() * k, -outer * k);
                }
                points.push_back(pl);
            }
        }
    }

    // One draw call: the instances [first, first + count) of the uploaded buffer.
    struct Group {
        MeshGpu* mesh;
        std::size_t first, count;
        float near;  // (m, squared) the closest of its instances to the eye
    };
    std::vector<Group> groups;

    // Uploads the instances of `visible` grouped by mesh; with an eye, the groups go nearest
    // first, so the depth test spares the shading of what they hide.
    void upload(const Vec3* eye) {
        groups.clear();
        if (visible.empty()) return;
        if (record)
            for (const Drawn& d : visible)
                if (MeshPtr m = d.mesh->mesh.lock())
                    record->push_back({recordAs, std::move(m), glm::make_mat4(d.item->inst.model),
                                       recordW, recordH});
        std::sort(visible.begin(), visible.end(),
                  [](const Drawn& a, const Drawn& b) { return a.mesh < b.mesh; });
        scratch.clear();
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const Item& it = *visible[i].item;
            MeshGpu* mesh = visible[i].mesh;
            scratch.push_back(it.inst);
            if (visible[i].cut) scratch.back().emission[3] += 2;
            float d2 = 0;
            if (eye) {
                const Vec3 c = glm::clamp(*eye, it.bounds.min, it.bounds.max) - *eye;
                d2 = glm::dot(c, c);
            }
            if (groups.empty() || groups.back().mesh != mesh) groups.push_back({mesh, i, 0, d2});
            ++groups.back().count;
            groups.back().near = std::min(groups.back().near, d2);
        }
        if (eye)
            std::stable_sort(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.near < b.near; });
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scratch.size() * sizeof(Instance)), scratch.data(),
                     GL_STREAM_DRAW);
    }

    // Draws the uploaded groups, one call per mesh.
    void issue(RenderStats& stats) {
        if (groups.empty()) return;
        for (const Group& g : groups) {
            glBindVertexArray(g.mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            for (int k = 0; k < 6; ++k)
                glVertexAttribPointer(
                    3 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                    reinterpret_cast<void*>(g.first * sizeof(Instance) + std::size_t(k) * 16));
            glDrawElementsInstanced(GL_TRIANGLES, g.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(g.count));
            ++stats.drawCalls;
            stats.triangles += std::int64_t(g.mesh->indexCount / 3) * std::int64_t(g.count);
            stats.instances += int(g.count);
        }
        glBindVertexArray(0);
    }

    void drawInstanced(RenderStats& stats, const Vec3* eye = nullptr) {
        upload(eye);
        issue(stats);
    }

    // The sun's view of a square of 2 half + 1 texels around texel (ix, iy), depth zc +- 400 m.
    static Mat4 sunProjection(const Mat4& lv, std::int64_t ix, std::int64_t iy, float zc,
                              float texel, float half) {
        const float cx = float(ix) * texel, cy = float(iy) * texel;
        return glm::ortho(cx - half, cx + half, cy - half, cy + half, -zc - 400, -zc + 400) * lv;
    }

    // Sets up the state every sun pass draws with.
    void beginSunDraw(const DepthMap& map, const Mat4& vp) {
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

    // Draws every settled caster inside the cache's square into the cache, centred on
    // (ix, iy); false when there is no cache map.
    bool redrawStaticShadow(const Mat4& lv, std::int64_t ix, std::int64_t iy, float zc, float texel,
                            int size, RenderStats& stats) {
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

    // Renders the sun's depth for the area in front of the camera; returns its view-projection.
    bool shadowPass(const Camera& cam, const QualityLevel& prof, const Detail& detail,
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

    Vec3 ambientOf(const Camera& cam) const {
        return glm::max(rgb(env.ambient), rgb(cam.ambientFloor));
    }

    void setLighting(Program& p, const Camera& cam) {
        const Vec3 camPos = cam.transform().position();
        p.set("uSunDir", sunDir);
        p.set("uSunColor", sunColor);
        p.set("uAmbient", ambientOf(cam));
        p.set("uFogColor", rgb(env.fogColor));
        p.set("uFogDensity", env.fogDensity);
        p.set("uCamPos", camPos);
    }

    struct ViewSetup {
        Mat4 vp{1};
        Detail detail;
    };
    ViewSetup setupView(Camera& cam, int w, int h, bool mainView) const {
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

    // The sun's pass of the main view, drawn ahead of the other views: llvmpipe rasterises it
    // while they are prepared, instead of making the main view wait for it.
    struct EarlyShadow {
        const Camera* cam = nullptr;
        bool on = false;
        Mat4 vp{1};
    } early;
    void shadowAhead(Camera& cam, int w, int h, RenderStats& stats) {
        const ViewSetup v = setupView(cam, w, h, true);
        early.cam = &cam;
        early.on =
            shadowPass(cam, platform.quality.current(), v.detail, Frustum(v.vp), early.vp, stats);
    }

    void renderView(Scene& scene, Camera& cam, int w, int h, GLuint fbo, bool mainView,
                    RenderStats& stats) {
        ++stats.views;
        recordAs = mainView ? GlRenderer::RecordedDraw::Pass::Main
                            : GlRenderer::RecordedDraw::Pass::Texture;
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
            if (fr.sees(Bounds{pl.pos - Vec3(pl.range), pl.pos + Vec3(pl.range)}))
                lit.push_back(&pl);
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

    void drawTrails(Scene& scene, const Mat4& vp, const Vec3& camPos, RenderStats& stats) {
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

    void drawClouds(Scene& scene, const Mat4& vp, const Vec3& camPos, RenderStats& stats) {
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
            const auto u = [&](std::uint32_t i) {
                return hash01(L.seed, std::uint32_t(k) * 8 + i);
            };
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
        cloud.set("uColor", glm::clamp(rgb(L.color) * (rgb(env.ambient) + sunColor * 0.75f),
                                       Vec3(0), Vec3(1)));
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

    void drawParticles(const Camera& cam, const Mat4& vp, const Vec3& camPos, RenderStats& stats) {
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

    bool validSize(int w, int h, const char* what) const {
        if (w >= 1 && h >= 1 && w <= maxSize && h <= maxSize) return true;
        Log::warning(std::string("renderer: ") + what + " of " + std::to_string(w) + " x " +
                     std::to_string(h) + " pixels is outside 1.." + std::to_string(maxSize) +
                     "; skipped");
        return false;
    }

    RtEntry* targetOf(Camera& cam) {
        const RenderTexturePtr& rt = cam.targetTexture;
        if (!rt || !validSize(rt->width, rt->height, "render texture")) return nullptr;
        RtEntry& e = rts[rt.get()];
        e.rt = rt;
        if (!e.fbo.ensure(rt->width, rt->height)) return nullptr;
        return &e;
    }

    Vec2 gameSize() const {
        int w = std::clamp(platform.screen.width, 16, maxSize),
            h = std::clamp(platform.screen.height, 16, maxSize);
        return {float(w), float(h)};
    }
    // The 3D view's own resolution: the screen's, scaled by the quality level.
    Vec2 renderSize() const {
        Vec2 g = gameSize();
        float k = std::clamp(platform.quality.current().renderScale, 0.1f, 1.0f);
        return {std::max(16.0f, std::round(g.x * k)), std::max(16.0f, std::round(g.y * k))};
    }

    unsigned textureNamed(const std::string& name) const {
        for (auto& [k, e] : rts)
            if (auto rt = e.rt.lock(); rt && e.drawn && rt->name == name) return e.fbo.color;
        return 0;
    }
};

GlRenderer::GlRenderer(Platform& platform) : impl_(std::make_unique<Impl>(platform)) {
    if (!impl_->init()) Log::error("renderer: not drawing (shaders failed)");
}

GlRenderer::~GlRenderer() = default;

bool GlRenderer::ok() const {
    return impl_->ok;
}

void GlRenderer::update(Scene& scene) {
    impl_->particles.step(scene, scene.time().deltaTime,
                          impl_->platform.quality.current().particleScale);
}

CanvasMapping GlRenderer::mapping(int tw, int th) const {
    Vec2 g = impl_->gameSize();
    float s = std::min(float(tw) / g.x, float(th) / g.y);
    float w = g.x * s, h = g.y * s;
    return CanvasMapping::fit((float(tw) - w) * 0.5f, (float(th) - h) * 0.5f, w, h);
}

void GlRenderer::drawFrame(Scene& scene, int tw, int th, unsigned fbo, const UiInput* ui) {
    stats_ = {};
    Impl& m = *impl_;
    if (!m.ok || tw <= 0 || th <= 0) return;
    if (++m.frame % 120 == 0) m.purge();
    m.collect(scene);

    const Vec2 g = m.gameSize(), r = m.renderSize();
    const int gw = int(r.x), gh = int(r.y);
    Camera* cam = Camera::main(scene);
    if (cam && cam->targetTexture) cam = nullptr;  // it draws into its texture, not the screen
    m.early.cam = nullptr;
    if (cam) m.shadowAhead(*cam, gw, gh, stats_);
    stats_.shadowTriangles = stats_.triangles;

    std::vector<Camera*> textured;
    for (Camera* c : scene.FindObjectsOfType<Camera>())
        if (c->isActiveAndEnabled() && c->targetTexture) textured.push_back(c);
    std::stable_sort(textured.begin(), textured.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (Camera* c : textured)
        if (auto* e = m.targetOf(*c)) {
            m.renderView(scene, *c, c->targetTexture->width, c->targetTexture->height, e->fbo.fbo,
                         false, stats_);
            e->drawn = true;
        }

    if (!m.game.ensure(gw, gh)) return;
    if (cam) {
        const std::int64_t before = stats_.triangles;
        m.renderView(scene, *cam, gw, gh, m.game.fbo, true, stats_);
        stats_.mainTriangles = stats_.triangles - before;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, m.game.fbo);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    stats_.particles = int(m.particles.alive());
    CanvasMapping map = mapping(tw, th);
    float s = std::min(float(tw) / g.x, float(th) / g.y);
    int dw = int(std::lround(g.x * s)), dh = int(std::lround(g.y * s));
    int dx = (tw - dw) / 2, dy = (th - dh) / 2;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, tw, th);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.game.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, gw, gh, dx, th - dy - dh, dx + dw, th - dy, GL_COLOR_BUFFER_BIT,
                      (dw == gw && dh == gh) ? GL_NEAREST : GL_LINEAR);
    ++stats_.drawCalls;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (m.ui)
        m.ui->draw(
            scene, ui, map, tw, th, [&m](const std::string& n) { return m.textureNamed(n); },
            stats_);
    m.record = nullptr;
}

void GlRenderer::recordNextFrame(std::vector<RecordedDraw>* out) {
    impl_->record = out;
}

bool GlRenderer::drawToImage(Scene& scene, int w, int h, RgbImage& out, const UiInput* ui) {
    Impl& m = *impl_;
    if (!m.ok || !m.validSize(w, h, "picture") || !m.image.ensure(w, h)) return false;
    drawFrame(scene, w, h, m.image.fbo, ui);
    out.width = w;
    out.height = h;
    out.pixels.assign(std::size_t(w) * h * 3, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.image.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> raw(out.pixels.size());
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.pixels[std::size_t(y) * w * 3], &raw[std::size_t(h - 1 - y) * w * 3],
                    std::size_t(w) * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool GlRenderer::renderCamera(Scene& scene, Camera& camera) {
    Impl& m = *impl_;
    if (!m.ok) return false;
    if (!camera.targetTexture) {
        Log::warning("renderer: camera " + camera.name() +
                     " has no target texture; nothing rendered");
        return false;
    }
    auto* e = m.targetOf(camera);
    if (!e) return false;
    m.collect(scene);
    m.renderView(scene, camera, camera.targetTexture->width, camera.targetTexture->height,
                 e->fbo.fbo, camera.CompareTag("MainCamera"), stats_);
    e->drawn = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool GlRenderer::readPixels(const RenderTexture& rt, RgbImage& out) {
    auto it = impl_->rts.find(&rt);
    if (it == impl_->rts.end() || !it->second.drawn || !it->second.fbo.fbo) return false;
    const Fbo& f = it->second.fbo;
    out.width = f.w;
    out.height = f.h;
    out.pixels.assign(std::size_t(f.w) * f.h * 3, 0);
    std::vector<std::uint8_t> raw(out.pixels.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, f.w, f.h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    for (int y = 0; y < f.h; ++y)
        std::memcpy(&out.pixels[std::size_t(y) * f.w * 3], &raw[std::size_t(f.h - 1 - y) * f.w * 3],
                    std::size_t(f.w) * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void GlRenderer::releaseTexture(const RenderTexture& rt) {
    auto it = impl_->rts.find(&rt);
    if (it == impl_->rts.end()) return;
    it->second.fbo.destroy();
    impl_->rts.erase(it);
}

}  // namespace tv::gl
