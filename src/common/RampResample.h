#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/GammaRamp.h"

namespace kelvara {

// Samples the curve through `from` at `to.size()` evenly spaced points, linear
// between neighbouring entries; the first and last entries map onto each
// other. Equal sizes copy exactly. Neither span may be empty.
void ResampleRamp(std::span<const std::uint16_t> from, std::span<std::uint16_t> to);

// The ramp's three planes resampled to `size` entries each, red, green, then
// blue, one after another: the table that Wayland and mutter take.
std::vector<std::uint16_t> ResampledPlanes(const GammaRamp& ramp, std::size_t size);

}  // namespace kelvara
