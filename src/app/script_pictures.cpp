/*
 * Draws a scene into PNG files without a window. open makes the OpenGL context and then the
 * renderer on top of it; attach gives the scene a RenderSystem using that renderer, afterFrame
 * updates it, and write draws at the platform's screen size, encodes and saves.
 */
#include "app/script_pictures.h"

#include <cstdint>
#include <vector>

#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/gl_renderer.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/render_backend.h"

namespace tv {

struct OffscreenPictures::Impl {
    Platform* platform = nullptr;
    std::unique_ptr<gl::EglContext> context;
    std::unique_ptr<gl::GlRenderer> renderer;  // released before its context
};

std::unique_ptr<OffscreenPictures> OffscreenPictures::open(Platform& platform, std::string& err) {
    // The constructor is private, so make_unique cannot reach it. On the early returns p releases
    // whatever was already made.
    std::unique_ptr<OffscreenPictures> p(new OffscreenPictures);
    p->impl_ = std::make_unique<Impl>();
    p->impl_->platform = &platform;
    p->impl_->context = gl::EglContext::create(&err);
    if (!p->impl_->context) {
        err = "no off-screen OpenGL: " + err;
        return nullptr;
    }
    p->impl_->renderer = std::make_unique<gl::GlRenderer>(platform);
    if (!p->impl_->renderer->ok()) {
        err = "the renderer did not start (see the log)";
        return nullptr;
    }
    return p;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
OffscreenPictures::~OffscreenPictures() = default;

void OffscreenPictures::attach(Scene& scene) {
    // The system gets a raw pointer; ownership stays with impl_.
    scene.emplaceSystem<RenderSystem>(impl_->renderer.get());
}

void OffscreenPictures::afterFrame(Scene& scene) {
    impl_->renderer->update(scene);
}

bool OffscreenPictures::write(Scene& scene, const std::string& file, std::string& err) {
    const Screen& s = impl_->platform->screen;
    RgbImage img;
    std::vector<std::uint8_t> png;
    // Encoding runs only after a successful draw; an empty PNG counts as failure.
    if (!impl_->renderer->drawToImage(scene, s.width, s.height, img) ||
        (png = encodePng(img)).empty()) {
        err = "the picture could not be made";
        return false;
    }
    return files::writeAtomic(file, png, &err);
}

}  // namespace tv
