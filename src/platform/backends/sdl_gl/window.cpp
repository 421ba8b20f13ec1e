#include "platform/backends/sdl_gl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/backends/sdl_gl/egl_context.h"
#include "platform/backends/sdl_gl/pads.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/scene.h"

namespace tv::gl {

bool showMessage(const std::string& title, const std::string& text) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool shown =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

namespace {
Key keyOf(SDL_Scancode sc) {
    // The letters and digits the game has no other use for (a player may bind them).
    static constexpr std::pair<SDL_Scancode, Key> kMore[] = {
        {SDL_SCANCODE_E, Key::E},           {SDL_SCANCODE_F, Key::F},
        {SDL_SCANCODE_G, Key::G},           {SDL_SCANCODE_H, Key::H},
        {SDL_SCANCODE_I, Key::I},           {SDL_SCANCODE_J, Key::J},
        {SDL_SCANCODE_L, Key::L},           {SDL_SCANCODE_N, Key::N},
        {SDL_SCANCODE_O, Key::O},           {SDL_SCANCODE_Q, Key::Q},
        {SDL_SCANCODE_T, Key::T},           {SDL_SCANCODE_U, Key::U},
        {SDL_SCANCODE_V, Key::V},           {SDL_SCANCODE_X, Key::X},
        {SDL_SCANCODE_Y, Key::Y},           {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_0, Key::Num0},        {SDL_SCANCODE_1, Key::Num1},
        {SDL_SCANCODE_2, Key::Num2},        {SDL_SCANCODE_3, Key::Num3},
        {SDL_SCANCODE_4, Key::Num4},        {SDL_SCANCODE_5, Key::Num5},
        {SDL_SCANCODE_6, Key::Num6},        {SDL_SCANCODE_7, Key::Num7},
        {SDL_SCANCODE_8, Key::Num8},        {SDL_SCANCODE_9, Key::Num9},
        {SDL_SCANCODE_LCTRL, Key::Ctrl},    {SDL_SCANCODE_RCTRL, Key::Ctrl},
        {SDL_SCANCODE_LALT, Key::Alt},      {SDL_SCANCODE_RALT, Key::Alt},
        {SDL_SCANCODE_INSERT, Key::Insert}, {SDL_SCANCODE_DELETE, Key::Delete},
        {SDL_SCANCODE_HOME, Key::Home},     {SDL_SCANCODE_END, Key::End},
        {SDL_SCANCODE_PAGEUP, Key::PageUp}, {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    };
    for (auto [code, key] : kMore)
        if (code == sc) return key;
    switch (sc) {
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_W:
            return Key::W;
        case SDL_SCANCODE_A:
            return Key::A;
        case SDL_SCANCODE_S:
            return Key::S;
        case SDL_SCANCODE_D:
            return Key::D;
        case SDL_SCANCODE_B:
            return Key::B;
        case SDL_SCANCODE_K:
            return Key::K;
        case SDL_SCANCODE_P:
            return Key::P;
        case SDL_SCANCODE_R:
            return Key::R;
        case SDL_SCANCODE_M:
            return Key::M;
        case SDL_SCANCODE_C:
            return Key::C;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_F11:
            return Key::F11;
        case SDL_SCANCODE_F12:
            return Key::F12;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return Key::Shift;
        default:
            return Key::Unknown;
    }
}

}  // namespace

struct Window::Impl {
    SDL_Window* win = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<Pads> pads = std::make_unique<Pads>();
    std::unique_ptr<VirtualPadFeed> virtualPad;
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> pointer id
    int nextFinger = 100;
    std::uint32_t mouseButtons = 0;

    ~Impl() {
        virtualPad.reset();
        pads.reset();  // before the subsystem goes
        if (gl) SDL_GL_DeleteContext(gl);
        if (win) SDL_DestroyWindow(win);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }
};

std::unique_ptr<Window> Window::open(const Config& cfg, std::string* err) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (err) *err = why + ": " + SDL_GetError();
        return nullptr;
    };
    keepDriverLoaded();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video does not start");
    std::unique_ptr<Window> w(new Window);
    w->impl_ = std::make_unique<Impl>();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::warning(std::string("no game pads: ") + SDL_GetError());
    } else {
        w->impl_->pads->loadMappings(cfg.padMappings);
        if (!cfg.virtualPad.empty())
            w->impl_->virtualPad = std::make_unique<VirtualPadFeed>(cfg.virtualPad);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w->impl_->win =
        SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(cfg.width, 64), std::max(cfg.height, 64), flags);
    if (!w->impl_->win) return fail("no window");
    w->impl_->gl = SDL_GL_CreateContext(w->impl_->win);
    if (!w->impl_->gl) return fail("no OpenGL 3.3 core context");
    SDL_GL_MakeCurrent(w->impl_->win, w->impl_->gl);
    // Adaptive vsync where the driver has it, plain vsync otherwise.
    if (cfg.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!cfg.vsync) SDL_GL_SetSwapInterval(0);
    return w;
}

Window::~Window() = default;

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(impl_->win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::toggleFullscreen() {
    SDL_SetWindowFullscreen(impl_->win, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::swap() {
    SDL_GL_SwapWindow(impl_->win);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->win, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->win, &w, &h);
    return h;
}

bool Window::pollEvents(Platform& platform, Scene& scene, UiInput* ui, const CanvasMapping& map) {
    Input& in = platform.input;
    Impl& m = *impl_;
    // Mouse coordinates are in window points; the mapping is in drawable pixels.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m.win, &ww, &wh);
    const float sx = float(drawableWidth()) / float(std::max(ww, 1));
    const float sy = float(drawableHeight()) / float(std::max(wh, 1));
    auto canvas = [&](float x, float y) { return map.toCanvas({x * sx, y * sy}); };
    bool open = true;
    if (m.virtualPad) m.virtualPad->poll();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                open = false;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = e.type == SDL_KEYDOWN;
                if (down && !e.key.repeat &&
                    (e.key.keysym.scancode == SDL_SCANCODE_F11 ||
                     ((e.key.keysym.scancode == SDL_SCANCODE_RETURN) &&
                      (e.key.keysym.mod & KMOD_ALT))))
                    toggleFullscreen();
                Key k = keyOf(e.key.keysym.scancode);
                if (k != Key::Unknown && !e.key.repeat) in.setKey(k, down);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                int id = e.button.button - 1;
                if (down)
                    m.mouseButtons |= 1u << id;
                else
                    m.mouseButtons &= ~(1u << id);
                in.pushPointer({id, canvas(float(e.button.x), float(e.button.y)), down});
                break;
            }
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                in.mousePos = canvas(float(e.motion.x), float(e.motion.y));
                for (int id = 0; id < 5; ++id)
                    if (m.mouseButtons & (1u << id))
                        in.pushPointer({id, canvas(float(e.motion.x), float(e.motion.y)), true});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                auto it = m.fingers.find(e.tfinger.fingerId);
                if (it == m.fingers.end()) {
                    if (e.type != SDL_FINGERDOWN) break;
                    it = m.fingers.emplace(e.tfinger.fingerId, m.nextFinger++).first;
                }
                Vec2 pos = map.toCanvas(
                    {e.tfinger.x * float(drawableWidth()), e.tfinger.y * float(drawableHeight())});
                bool down = e.type != SDL_FINGERUP;
                in.mousePos.reset();
                in.pushPointer({it->second, pos, down});
                if (!down) m.fingers.erase(it);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    if (ui) ui->releaseAll();
                    m.mouseButtons = 0;
                    m.fingers.clear();
                    for (int k = 0; k < int(Key::Count); ++k) in.setKey(Key(k), false);
                    scene.sendApplicationFocus(false);
                    scene.sendApplicationPause(true);
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    in.mousePos.reset();
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    scene.sendApplicationFocus(true);
                    scene.sendApplicationPause(false);
                }
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERDEVICEREMAPPED: {
                const int had = m.pads->count();
                m.pads->handle(e);
                // A pad pulled out (or out of battery) mid-run pauses it, as losing the
                // window's focus does: the car would go on with nobody at the wheel.
                if (m.pads->count() < had) scene.sendApplicationPause(true);
                break;
            }
            default:
                break;
        }
    }
    m.pads->read(in);
    return open;
}

}  // namespace tv::gl
