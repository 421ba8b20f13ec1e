#pragma once
// The seam between the scene's picture state (render.h, ui.h, environment.h, trail.h) and a
// drawing backend. Game code reaches the backend only through RenderSystem, e.g. to render a
// camera once into an off-screen target; without a backend (headless) that is refused.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render.h"

namespace tv {

struct RenderStats {
    int drawCalls = 0;
    std::int64_t triangles = 0;
    int instances = 0;  // mesh instances drawn (all passes)
    int particles = 0;  // particles alive
    int views = 0;      // camera renders (main, render textures, captures)
    // Of `triangles`: the sun's shadow pass and the main camera's view; the rest is the
    // render textures (the minimap) and the UI.
    std::int64_t shadowTriangles = 0, mainTriangles = 0;
    int occluded = 0;  // mesh instances the main view left out as hidden behind occluders
    // The casters that stand still are drawn into a cached sun map, redrawn only when the
    // view leaves it or one of them moves: its triangles, and how often it was redrawn.
    std::int64_t cachedShadowTriangles = 0;
    int shadowCacheRedraws = 0;
};

// 8-bit RGB pixels, rows from the top.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 3]; }
};

// PNG bytes of the image; empty on failure.
std::vector<std::uint8_t> encodePng(const RgbImage& img);
// Decodes a PNG file into RGB (for tests and tools); false when it is not one.
bool loadPng(const std::string& path, RgbImage& out);

class RenderBackend {
  public:
    virtual ~RenderBackend() = default;
    // Renders `camera` once into its targetTexture (which must be set), with the scene as it
    // stands; nothing else is drawn and no particle advances.
    virtual bool renderCamera(Scene& scene, Camera& camera) = 0;
    // Copies the pixels of a render texture that has been rendered into.
    virtual bool readPixels(const RenderTexture& rt, RgbImage& out) = 0;
    // Frees the backend's storage of a render texture.
    virtual void releaseTexture(const RenderTexture& rt) = 0;
    virtual const RenderStats& stats() const = 0;
};

// Lets components find the scene's drawing backend.
class RenderSystem : public SceneSystem {
  public:
    explicit RenderSystem(RenderBackend* b = nullptr) : backend_(b) {}
    RenderBackend* backend() const { return backend_; }
    void setBackend(RenderBackend* b) { backend_ = b; }

  private:
    RenderBackend* backend_;
};

}  // namespace tv
