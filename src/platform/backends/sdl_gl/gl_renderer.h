#pragma once
// Draws a Scene with OpenGL 3.3: every active, enabled Renderer (instanced by mesh, so draw
// calls do not grow with the number of vehicles), the main camera and cameras that render
// into textures, lights, sun shadows on the higher quality levels, fog and sky from the
// Environment, particle billboards, trails, and the UI model through Dear ImGui.
#include <memory>
#include <string>
#include <vector>

#include "platform/render_backend.h"
#include "platform/ui_input.h"

namespace tv {
struct Platform;
}

namespace tv::gl {

// The current GL context's renderer ("llvmpipe (LLVM 15.0.6, 256 bits)") and version texts;
// the renderer's name picks the first quality level.
std::string contextRenderer();
std::string contextVersion();

class GlRenderer : public RenderBackend {
  public:
    // Needs a current OpenGL 3.3 core context for its whole life.
    explicit GlRenderer(Platform& platform);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // False when the shaders did not build (logged); drawing then does nothing.
    bool ok() const;

    // Advances the particles by this frame's game time; once per frame.
    void update(Scene& scene);
    // Cameras with render textures, then the main camera at the platform's screen
    // resolution, then the UI, fitted (letterboxed) into framebuffer `fbo` of w x h pixels
    // (0 = the window). Stats cover this frame.
    void drawFrame(Scene& scene, int targetW, int targetH, unsigned fbo = 0,
                   const UiInput* ui = nullptr);
    // drawFrame into an off-screen target, read back.
    bool drawToImage(Scene& scene, int w, int h, RgbImage& out, const UiInput* ui = nullptr);
    // Where the game view and its UI canvas sit in a target of that size.
    CanvasMapping mapping(int targetW, int targetH) const;

    // What one pass of a frame drew: a benchmark's bare twin draws the same.
    struct RecordedDraw {
        enum class Pass { Sun, Main, Texture } pass;
        MeshPtr mesh;
        Mat4 model;
        int width, height;  // the pass's target
    };
    // The next drawFrame appends each instance it draws to `out`, the sun's pass whole (its
    // cached part is redrawn for it). Null stops recording.
    void recordNextFrame(std::vector<RecordedDraw>* out);

    bool renderCamera(Scene& scene, Camera& camera) override;
    bool readPixels(const RenderTexture& rt, RgbImage& out) override;
    void releaseTexture(const RenderTexture& rt) override;
    const RenderStats& stats() const override { return stats_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
};

}  // namespace tv::gl
