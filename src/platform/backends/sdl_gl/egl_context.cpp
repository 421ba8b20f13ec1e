/*
 * Opens a windowless OpenGL context through EGL, step by step: display, config, API, context, then
 * making it current. A step that fails goes through one helper, which stores the reason and yields
 * nullptr. The display belongs to the whole process, so a finished context gives back only itself
 * when destroyed.
 */
#include "platform/backends/sdl_gl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include "platform/log.h"

namespace tv::gl {

namespace {
#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

}  // namespace

// The handles are dropped on purpose: RTLD_NODELETE keeps a library mapped even if others close
// it. A library that is not found is passed over, and the static flag limits the work to the first
// call.
void keepDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    static bool done = false;
    if (!done) {
        done = true;
        // SDL loads and unloads the EGL and GLX vendor libraries itself.
        for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so",
                                "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libudev.so.1"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    }
#endif
}

std::unique_ptr<EglContext> EglContext::create(std::string* err) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<EglContext> {
        if (err) *err = why;
        return nullptr;
    };
    keepDriverLoaded();
    EGLDisplay dpy =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) return fail("no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) return fail("eglInitialize failed");
    // Both type entries replace EGL defaults, which ask for window surfaces and OpenGL ES.
    const EGLint cfgAttrs[] = {EGL_SURFACE_TYPE,
                               EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE,
                               EGL_OPENGL_BIT,
                               EGL_RED_SIZE,
                               8,
                               EGL_GREEN_SIZE,
                               8,
                               EGL_BLUE_SIZE,
                               8,
                               EGL_DEPTH_SIZE,
                               24,
                               EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked too.
    if (!eglChooseConfig(dpy, cfgAttrs, &cfg, 1, &n) || n < 1) {
        eglTerminate(dpy);
        return fail("no EGL config for desktop OpenGL");
    }
    // Must come before eglCreateContext, which makes a context for the API bound on this thread;
    // the default is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(dpy);
        return fail("EGL cannot bind desktop OpenGL");
    }
    const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                               3,
                               EGL_CONTEXT_MINOR_VERSION,
                               3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, cfg, EGL_NO_CONTEXT, ctxAttrs);
    if (ctx == EGL_NO_CONTEXT) {
        eglTerminate(dpy);
        return fail("no OpenGL 3.3 core context");
    }
    std::unique_ptr<EglContext> c(new EglContext);
    c->display_ = dpy;
    c->context_ = ctx;
    // On failure the unique_ptr destroys the context on the way out, which is why both handles are
    // stored first.
    if (!c->makeCurrent()) return fail("eglMakeCurrent without a surface failed");
    return c;
}

// A context is current per thread, so this has to run on the thread that draws. With no surface
// there is no default framebuffer to draw into.
bool EglContext::makeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

EglContext::~EglContext() {
    auto dpy = static_cast<EGLDisplay>(display_);
    // A context that is still current is destroyed only once released. This leaves the thread with
    // no current context, so another one needs makeCurrent() before further drawing.
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    // The display is shared by every context of the process; terminating it would pull it
    // from under another live context.
}

}  // namespace tv::gl
