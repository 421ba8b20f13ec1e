#pragma once
// The GL shaders: the files of shaders/, embedded into the program when it is built.
#include <string_view>

namespace tv::gl {

// The text of shaders/NAME ("main.vert", "sun.frag", ...); null when there is none.
const char* shaderSource(std::string_view name);

}  // namespace tv::gl
