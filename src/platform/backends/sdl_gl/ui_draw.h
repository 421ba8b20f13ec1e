#pragma once
// Draws the UI model with Dear ImGui draw lists over the 1280 x 720 reference canvas.
#include <functional>
#include <string>

#include "platform/render_backend.h"
#include "platform/ui_input.h"

struct ImGuiContext;

namespace tv::gl {

class UiDrawer {
  public:
    // Needs a current GL context. Loads a bold sans found through fontconfig, DejaVu Sans Bold
    // first (an error in the log, and ImGui's own font, when there is none).
    UiDrawer();
    ~UiDrawer();
    UiDrawer(const UiDrawer&) = delete;
    UiDrawer& operator=(const UiDrawer&) = delete;
    bool ok() const { return ok_; }

    // GL texture of a render texture by name (0 when there is none).
    using TextureLookup = std::function<unsigned(const std::string&)>;
    // Into the bound framebuffer of w x h pixels.
    void draw(const Scene& scene, const UiInput* ui, const CanvasMapping& map, int w, int h,
              const TextureLookup& textures, RenderStats& stats);

  private:
    ImGuiContext* ctx_ = nullptr;
    bool ok_ = false;
};

}  // namespace tv::gl
