#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace kelvara {

inline constexpr std::size_t kRampEntries = 256;

// The screen's lookup table: entry i of a plane is the output level for input
// level i. Memory image and dump file image are the same 1536 bytes.
struct GammaRamp {
    std::array<std::uint16_t, kRampEntries> red{};
    std::array<std::uint16_t, kRampEntries> green{};
    std::array<std::uint16_t, kRampEntries> blue{};
};

inline constexpr std::size_t kDumpFileBytes = sizeof(GammaRamp);

static_assert(kDumpFileBytes == 1536, "three planes of 256 16-bit values, no padding");
static_assert(std::endian::native == std::endian::little,
              "the dump file holds little-endian values, written as the memory image");

}  // namespace kelvara
