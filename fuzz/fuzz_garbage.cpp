// The save file and the cloud payload come from outside: the reader must never crash,
// read out of bounds or allocate beyond the input, and what it accepts must round-trip.
#include <cstdint>
#include <cstdlib>

#include "services/garbage_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string reason;
    auto rec = tv::decodeGarbage({data, size}, &reason);
    if (rec) {
        auto bytes = tv::encodeGarbage(*rec);
        auto again = tv::decodeGarbage(bytes, &reason);
        if (!again || !(*again == *rec)) std::abort();
    }
    return 0;
}
