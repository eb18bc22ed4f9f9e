#pragma once

#include <cstdint>
#include <span>

namespace kelvara {

// Samples the curve through `from` at `to.size()` evenly spaced points, linear
// between neighbouring entries; the first and last entries map onto each
// other. Equal sizes copy exactly. Neither span may be empty.
void ResampleRamp(std::span<const std::uint16_t> from, std::span<std::uint16_t> to);

}  // namespace kelvara
