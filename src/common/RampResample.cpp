#include "common/RampResample.h"

#include <algorithm>

namespace kelvara {

// Integer arithmetic, so equal sizes and the end points stay exact.
void ResampleRamp(std::span<const std::uint16_t> from, std::span<std::uint16_t> to)
{
    if (to.size() == 1) {
        to[0] = from[0];
        return;
    }
    // The common case, a table of the ramp's own size, without the two
    // divisions an entry that only give it back.
    if (to.size() == from.size()) {
        std::ranges::copy(from, to.begin());
        return;
    }
    const std::uint64_t span = to.size() - 1;
    for (std::size_t j = 0; j < to.size(); ++j) {
        const std::uint64_t position = j * (from.size() - 1);
        const std::size_t below = position / span;
        const std::uint64_t fraction = position % span;
        if (fraction == 0) {
            to[j] = from[below];
            continue;
        }
        const std::int64_t low = from[below];
        const std::int64_t high = from[below + 1];
        const std::int64_t step = (high - low) * static_cast<std::int64_t>(fraction);
        const std::int64_t half = static_cast<std::int64_t>(span / 2);
        to[j] = static_cast<std::uint16_t>(low + (step >= 0 ? step + half : step - half) / static_cast<std::int64_t>(span));
    }
}

std::vector<std::uint16_t> ResampledPlanes(const GammaRamp& ramp, std::size_t size)
{
    std::vector<std::uint16_t> table(kRampPlanes * size);
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        ResampleRamp(PlaneOf(ramp, plane), std::span(table).subspan(static_cast<std::size_t>(plane) * size, size));
    }
    return table;
}

}  // namespace kelvara
