#include "shell/GalleryLens.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/render.h"

namespace tv {

void GalleryLens::Update() {
    Camera* cam = lens.get();
    const Screen& s = platform().screen;
    if (!cam || s.width <= 0 || s.height <= 0) return;
    // The 3D view is drawn at the screen's size, the canvas fitted into it.
    const float aspect = static_cast<float>(s.width) / static_cast<float>(s.height);
    cam->orthographicSize = canvasHalfHeight * std::max(1.0f, (16.0f / 9.0f) / aspect);
}

}  // namespace tv
