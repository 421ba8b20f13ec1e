/*
 * Draws a scene as a finished frame. drawFrame() collects the scene once, renders the cameras that
 * have textures, then the main camera into an offscreen game image, scales that into the target
 * with black bars and puts the UI on top. Meshes and render textures get their GL objects on first
 * use, are held by weak pointers and are freed by a regular purge. drawToImage() wraps a whole
 * frame, while renderCamera() and readPixels() serve a single texture. The GL context must be
 * current for all drawing and for destruction.
 */
#include "platform/backends/sdl_gl/gl_renderer.h"

#include "platform/backends/sdl_gl/gl_renderer_impl.h"

namespace tv::gl {

// Needs the context still current, as it deletes GL objects by name.
GlRenderer::Impl::~Impl() {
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

// The names in m are left as they were, so the caller must drop the entry and not draw with it
// again.
void GlRenderer::Impl::freeMesh(MeshGpu& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
}

// The && chain stops at the first program that fails to build. The buffers below are made either
// way, and ok then keeps the drawing calls from doing anything.
bool GlRenderer::Impl::init() {
    ok = mainProgram(false, 0) &&
         shadow.build(shaderSource("sun.vert"), shaderSource("sun.frag"), "shadow") &&
         sky.build(shaderSource("sky.vert"), shaderSource("sky.frag"), "sky") &&
         particle.build(shaderSource("particle.vert"), shaderSource("particle.frag"), "particle") &&
         trail.build(shaderSource("trail.vert"), shaderSource("trail.frag"), "trail") &&
         cloud.build(shaderSource("cloud.vert"), shaderSource("cloud.frag"), "cloud");
    GLint rb = 0, tex = 0, vp[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    // A target has to fit every one of these limits. With 16384 for renderbuffers and viewports
    // but 8192 for textures, the limit is 8192.
    maxSize = std::max(1, std::min({rb, tex, vp[0], vp[1]}));
    glGenBuffers(1, &instanceVbo);
    // The core profile requires a bound vertex array even for a draw that reads no attributes.
    glGenVertexArrays(1, &emptyVao);

    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    // Corners in triangle strip order, shared by all particles.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &particleQuad);
    glBindBuffer(GL_ARRAY_BUFFER, particleQuad);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    // Three blocks of four floats from ParticleInstance. The divisor of 1 advances them once per
    // particle, while attribute 0 runs through the quad's corners.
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
        // These must match CloudVertex: position at byte 0, uv at 12 after three floats, shape at
        // 20 after two more.
        static constexpr int sizes[3] = {3, 2, 2}, offsets[3] = {0, 12, 20};
        glEnableVertexAttribArray(GLuint(k));
        glVertexAttribPointer(GLuint(k), sizes[k], GL_FLOAT, GL_FALSE, sizeof(CloudVertex),
                              reinterpret_cast<void*>(std::uintptr_t(offsets[k])));
    }
    glBindVertexArray(0);
    ui = std::make_unique<UiDrawer>();
    return ok;
}

// Finds the mesh's GL copy by id, or uploads it. The contents are not compared, so geometry
// changed after the first upload shows only under a new id. m must not be null.
MeshGpu* GlRenderer::Impl::meshGpu(const MeshPtr& m) {
    auto it = meshes.find(m->id);
    if (it != meshes.end()) return &it->second;
    MeshGpu g;
    g.mesh = m;
    const std::size_t n = m->positions.size();
    std::vector<float> v;
    v.reserve(n * 10);
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 p = m->positions[i];
        // Vertices without a normal point up and those without a colour are white, so short arrays
        // are allowed.
        Vec3 nn = i < m->normals.size() ? m->normals[i] : Vec3(0, 1, 0);
        Color c = i < m->colors.size() ? m->colors[i] : Color::white();
        v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, c.r, c.g, c.b, c.a});
    }
    std::vector<std::uint32_t> idx;
    idx.reserve(m->indices.size());
    for (auto i : m->indices)
        if (i < n) idx.push_back(i);  // indices past the vertices would read outside the buffer
    // Integer division cuts the list to whole triangles: 8 indices become 6.
    idx.resize(idx.size() / 3 * 3);
    if (idx.size() != m->indices.size())
        Log::warning("renderer: mesh '" + m->name + "' has indices outside its vertices; dropped");
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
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
    // The index buffer binding is stored in the vertex array, so it has to happen while g.vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    // Attributes 3 to 8 carry the instance data. Only their enabling and divisor are fixed here;
    // issue() sets the pointers for each group, since the offset differs.
    for (int k = 0; k < 6; ++k) {
        glEnableVertexAttribArray(3 + k);
        glVertexAttribDivisor(3 + k, 1);
    }
    glBindVertexArray(0);
    g.indexCount = GLsizei(idx.size());
    // A mesh left with no indices is kept too, so it is not converted again each frame; collect()
    // skips it.
    return &meshes.emplace(m->id, g).first->second;
}

// Frees the GL objects of meshes and render textures whose owners are gone. It must not run
// between collect() and the drawing, because items point at the mesh entries.
void GlRenderer::Impl::purge() {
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

bool GlRenderer::Impl::validSize(int w, int h, const char* what) const {
    if (w >= 1 && h >= 1 && w <= maxSize && h <= maxSize) return true;
    Log::warning(std::string("renderer: ") + what + " of " + std::to_string(w) + " x " +
                 std::to_string(h) + " pixels is outside 1.." + std::to_string(maxSize) +
                 "; skipped");
    return false;
}

// Gives the camera's framebuffer, sized to its texture, or nullptr when there is no texture, its
// size is out of range or the framebuffer cannot be made.
auto GlRenderer::Impl::targetOf(Camera& cam) -> RtEntry* {
    const RenderTexturePtr& rt = cam.targetTexture;
    if (!rt || !validSize(rt->width, rt->height, "render texture")) return nullptr;
    RtEntry& e = rts[rt.get()];
    // The key is an address, which a new texture may get after an old one dies, so the owner is
    // set again on each use.
    e.rt = rt;
    if (!e.fbo.ensure(rt->width, rt->height)) return nullptr;
    return &e;
}

Vec2 GlRenderer::Impl::gameSize() const {
    int w = std::clamp(platform.screen.width, 16, maxSize),
        h = std::clamp(platform.screen.height, 16, maxSize);
    return {float(w), float(h)};
}

// The game size times the quality setting's scale, but at least 16 a side: 200 x 100 at 0.1 gives
// 20 x 16.
Vec2 GlRenderer::Impl::renderSize() const {
    Vec2 g = gameSize();
    float k = std::clamp(platform.quality.current().renderScale, 0.1f, 1.0f);
    return {std::max(16.0f, std::round(g.x * k)), std::max(16.0f, std::round(g.y * k))};
}

// Looks only at textures that are alive and have been drawn; 0 means none was found.
unsigned GlRenderer::Impl::textureNamed(const std::string& name) const {
    for (auto& [k, e] : rts)
        if (auto rt = e.rt.lock(); rt && e.drawn && rt->name == name) return e.fbo.color;
    return 0;
}

namespace {
std::string glText(GLenum what) {
    // glGetString returns null on an error, which becomes an empty string here.
    const auto* s = reinterpret_cast<const char*>(glGetString(what));
    return s ? s : "";
}
}  // namespace

std::string contextRenderer() {
    return glText(GL_RENDERER);
}

std::string contextVersion() {
    return glText(GL_VERSION);
}

GlRenderer::GlRenderer(Platform& platform) : impl_(std::make_unique<Impl>(platform)) {
    if (!impl_->init()) Log::error("renderer: not drawing (shaders failed)");
}

GlRenderer::~GlRenderer() = default;

bool GlRenderer::ok() const {
    return impl_->ok;
}

// Particles advance here and not in drawFrame(), so drawing a frame twice does not move them on.
void GlRenderer::update(Scene& scene) {
    impl_->particles.step(scene, scene.time().deltaTime,
                          impl_->platform.quality.current().particleScale);
}

// The smaller of the two ratios keeps the whole game picture visible. A 1920 x 1080 game in a 1280
// x 1024 target is scaled by 2/3 to 1280 x 720, with bars of 152 above and below.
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
    // Comes before collect(), whose items would otherwise point at meshes just freed.
    if (++m.frame % 120 == 0) m.purge();
    m.collect(scene);

    const Vec2 g = m.gameSize(), r = m.renderSize();
    const int gw = int(r.x), gh = int(r.y);
    Camera* cam = Camera::main(scene);
    if (cam && cam->targetTexture) cam = nullptr;  // it draws into its texture, not the screen
    // Cleared each frame so that a camera from the frame before does not linger when there is no
    // main camera.
    m.early.cam = nullptr;
    if (cam) m.shadowAhead(*cam, gw, gh, stats_);
    // Only shadowAhead() has drawn so far, so the running total is its share.
    stats_.shadowTriangles = stats_.triangles;

    std::vector<Camera*> textured;
    for (Camera* c : scene.FindObjectsOfType<Camera>())
        if (c->isActiveAndEnabled() && c->targetTexture) textured.push_back(c);
    // Lower depth first, with ties in scene order. These run before the main view and the UI,
    // which can then show this frame's textures.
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
        // Without a main camera the game image is cleared to black and the UI is still drawn over
        // it.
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
    // Both the clear and the blit obey the scissor test, so one left on would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.game.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // dy counts from the top but OpenGL counts from the bottom, hence th - dy - dh. With th 1025
    // and dh 720, dy is 152 and the picture covers rows 153 to 873. Equal sizes copy pixel for
    // pixel; others are smoothed.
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

// The vector must stay alive until a drawFrame() has run to its end, where the pointer is cleared.
// Draws are appended to what it already holds.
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
    // The default alignment of 4 would pad rows: at width 5 a row is 15 bytes but would take 16,
    // overrunning the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> raw(out.pixels.size());
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    // OpenGL returns the bottom row first and the image starts at the top, so with h 4 row 0 comes
    // from raw row 3.
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.pixels[std::size_t(y) * w * 3], &raw[std::size_t(h - 1 - y) * w * 3],
                    std::size_t(w) * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Draws one camera into its texture outside a frame. It collects the scene anew and adds to the
// current statistics without resetting them.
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
    // The size comes from the framebuffer, not from rt, whose width and height may have changed
    // since it was drawn.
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

// Frees the framebuffer at once instead of waiting for purge(). An unknown texture is ignored, and
// drawing to a released one makes a new entry.
void GlRenderer::releaseTexture(const RenderTexture& rt) {
    auto it = impl_->rts.find(&rt);
    if (it == impl_->rts.end()) return;
    it->second.fbo.destroy();
    impl_->rts.erase(it);
}

}  // namespace tv::gl
