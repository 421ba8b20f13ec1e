/*
 * Wraps GL handles in small structs where 0 means not made yet. Program links two stages, then
 * takes uniforms by name; Fbo and DepthMap are made by ensure, which keeps a target of the same
 * size and otherwise rebuilds it whole. A rebuild ends with framebuffer 0 bound, so a pass must
 * bind its target after calling it. Program deletes its GL object in its destructor; the other
 * structs have none, so their handles must be deleted explicitly while the context is current.
 */
#pragma once
// What the renderer keeps on the GPU: programs, colour and depth targets, mesh buffers.
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>

#include <glm/gtc/type_ptr.hpp>

#include "platform/log.h"
#include "platform/render.h"

namespace tv::gl {

// A compiled shader stage; 0 (logged) when src is missing or does not compile.
GLuint compileShader(GLenum type, const char* src, const char* what);

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locs;
    bool build(const char* vs, const char* fs, const char* what) {
        GLuint v = compileShader(GL_VERTEX_SHADER, vs, what),
               f = compileShader(GL_FRAGMENT_SHADER, fs, what);
        // Both stages are compiled before this test, so one build logs the errors of both; the one
        // that did compile is deleted here.
        if (!v || !f) {
            if (v) glDeleteShader(v);
            if (f) glDeleteShader(f);
            return false;
        }
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        // GL keeps an attached shader until its program goes, so these only drop our hold on them.
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[2048];
            glGetProgramInfoLog(id, sizeof buf, nullptr, buf);
            Log::error(std::string("renderer: program ") + what + " does not link: " + buf);
            glDeleteProgram(id);
            // Back to 0, so the destructor does not delete it again and mainProgram does not take
            // it for built.
            id = 0;
        }
        return id != 0;
    }
    GLint loc(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        // A name the program does not use gives -1, which is cached too; glUniform ignores -1, so
        // variants lacking a uniform can be set alike.
        GLint l = glGetUniformLocation(id, name);
        locs.emplace(name, l);
        return l;
    }
    // The setters write to the program in use, but loc asks this one: glUseProgram(id) must come
    // first. GL_FALSE because glm already stores matrices by column.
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

inline Vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

// A colour (texture) and depth target.
struct Fbo {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    bool ensure(int width, int height) {
        if (fbo && w == width && h == height) return true;
        destroy();
        // Only after destroy, which zeroes the size.
        w = width;
        h = height;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // There is one mip level, and GL's default minifying filter would need them all.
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
            // Leaves fbo at 0, so the next ensure tries again instead of returning early.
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
        // Sampling yields the comparison's result rather than the depth: 1 where the reference is
        // at most the stored depth, so nothing nearer the sun covers it.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        // Without a colour attachment, OpenGL 3.3 calls the framebuffer incomplete unless both
        // buffers are off.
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

// 24 floats without padding, 96 bytes each, so an array can go into a vertex buffer as it stands.
struct Instance {
    float model[16];
    float color[4];
    float emission[4];  // w: 1 = unlit
};

struct MeshGpu {
    // Weak, so the GPU copy does not keep its mesh alive and can tell when it has gone.
    std::weak_ptr<const Mesh> mesh;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

}  // namespace tv::gl
