#pragma once
// An OpenGL 3.3 core context with no window (EGL surfaceless), for screenshots, tests and
// benchmarks. Drawing goes into framebuffer objects.
#include <memory>
#include <string>

namespace tv::gl {

// Sanitizer builds: keeps the Mesa driver mapped until exit. It leaks a little and is
// unloaded at exit, which leaves LeakSanitizer a stack it cannot name. Does nothing otherwise.
void keepDriverLoaded();

class EglContext {
  public:
    // nullptr (and err set) when the machine has no usable EGL.
    static std::unique_ptr<EglContext> create(std::string* err = nullptr);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;
    bool makeCurrent();

  private:
    EglContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace tv::gl
