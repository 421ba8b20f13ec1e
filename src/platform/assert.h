#pragma once
// Wiring mistakes: a reference the level builder should have set, a table that does not fit
// the level, a template without a part every vehicle has. A debug build stops where one
// happens; a release build logs it and the caller skips the step, as it always did. Outside
// input (files, saves, settings, payloads) never asserts: it keeps its log-and-skip.
//
//   if (!TV_ASSERT(run, "spawner: no run controller")) return;
//
// `what` is only built when the check fails.
#include <string>

namespace tv::detail {
// Logs the mistake; aborts in a debug build, returns false in a release one.
bool wiringFault(const char* check, const char* file, int line, const std::string& what);
}  // namespace tv::detail

#define TV_ASSERT(cond, what) \
    (static_cast<bool>(cond) || ::tv::detail::wiringFault(#cond, __FILE__, __LINE__, (what)))
