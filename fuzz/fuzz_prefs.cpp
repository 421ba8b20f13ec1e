// The preferences file is outside input: parse must accept or refuse cleanly, and what it
// accepts must write back to text that parses to the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/log.h"
#include "platform/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool init = [] {
        tv::Log::setStderr(false);
        return true;
    }();
    (void)init;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tv::Preferences p;
    std::string reason;
    if (p.parse(text, &reason)) {
        std::string out = p.serialize();
        tv::Preferences q;
        if (!q.parse(out, &reason) || q.serialize() != out) std::abort();
    }
    return 0;
}
