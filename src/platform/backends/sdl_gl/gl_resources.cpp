/*
 * Compiles one shader stage and turns each failure into a logged 0, so that Program::build can
 * test its two handles without asking GL again.
 */
#include "platform/backends/sdl_gl/gl_resources.h"

namespace tv::gl {

GLuint compileShader(GLenum type, const char* src, const char* what) {
    if (!src) {
        Log::error(std::string("renderer: shader ") + what + " is missing");
        return 0;
    }
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048];
        // A longer log is cut to fit, its terminator included.
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        Log::error(std::string("renderer: shader ") + what + " does not compile: " + buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace tv::gl
