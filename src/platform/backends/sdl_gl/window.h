#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, resizable, vsync, borderless
// desktop full screen on F11 and Alt+Enter (the display mode is never changed). Events
// become tv::Input keys, pointer events in canvas units, game-pad values, and pause notices
// when the window loses or regains focus.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_input.h"

namespace tv {
struct Platform;
class Scene;
}  // namespace tv

namespace tv::gl {

// A message the player must see before the game goes (a box of its own, over the desktop);
// false when there is no display to show it on. Blocks until the player closes it.
bool showMessage(const std::string& title, const std::string& text);

class Window {
  public:
    struct Config {
        int width = 1280, height = 720;
        bool fullscreen = false;
        bool vsync = true;
        std::string title = "Tarvock";
        // Game pad mapping files (gamecontrollerdb.txt), read in order; missing ones are skipped.
        std::vector<std::filesystem::path> padMappings;
        // Dev only: commands for a virtual game pad read from this file or FIFO (see VirtualPad).
        std::filesystem::path virtualPad;
    };
    // nullptr (and err set) when SDL has no video or no 3.3 context.
    static std::unique_ptr<Window> open(const Config& cfg, std::string* err = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Feeds this frame's events into the platform's input (after Input::beginFrame) and the
    // scene (pause on focus loss). `mapping` turns window pixels into canvas units. Returns
    // false once the window is closed.
    bool pollEvents(Platform& platform, Scene& scene, UiInput* ui, const CanvasMapping& mapping);
    void toggleFullscreen();
    bool fullscreen() const;
    void swap();
    int drawableWidth() const;
    int drawableHeight() const;

  private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tv::gl
