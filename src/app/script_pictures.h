#pragma once
// Pictures for a headless script (its "screenshot" command) and for --screenshot.
#include <memory>
#include <string>

#include "platform/scene.h"

namespace tv {

struct Platform;

// Off-screen pictures for a headless run: an OpenGL context without a window and the game's
// renderer, made only when a script asks for a picture. Lives longer than the scene.
class OffscreenPictures {
  public:
    // nullptr with err when the machine has no usable off-screen OpenGL.
    static std::unique_ptr<OffscreenPictures> open(Platform& platform, std::string& err);
    ~OffscreenPictures();
    OffscreenPictures(const OffscreenPictures&) = delete;
    OffscreenPictures& operator=(const OffscreenPictures&) = delete;
    // Lets the scene draw through the renderer (minimap, cameras into textures).
    void attach(Scene& scene);
    // Once after each frame: particles and trails follow game time.
    void afterFrame(Scene& scene);
    bool write(Scene& scene, const std::string& file, std::string& err);

  private:
    OffscreenPictures() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tv
