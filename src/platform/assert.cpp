/*
 * Joins the message, the failed condition and its source position into one error line, logged
 * before abort() can end the process.
 */
#include "platform/assert.h"

#include <cstdlib>

#include "platform/log.h"

namespace tv::detail {

bool wiringFault(const char* check, const char* file, int line, const std::string& what) {
    Log::error(what + " (wiring: " + check + " failed at " + file + ":" + std::to_string(line) +
               ")");
#ifndef NDEBUG
    std::abort();
#else
    return false;
#endif
}

}  // namespace tv::detail
