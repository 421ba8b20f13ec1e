#pragma once
// Polylines measured by arc length, as the pilots follow them.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace tv {

// The segment that arc length `s` falls on, given the arc length at each of at least two
// points; before the start the first, past the end the last (the line goes on straight).
inline std::size_t segmentAt(const std::vector<float>& along, float s) {
    const std::size_t last = along.size() - 1;
    if (s >= along[last]) return last - 1;
    if (s <= 0) return 0;
    const auto i =
        static_cast<std::size_t>(std::upper_bound(along.begin(), along.end(), s) - along.begin());
    return std::min(i - 1, last - 1);
}

}  // namespace tv
