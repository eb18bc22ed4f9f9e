#pragma once

// The MHC2 tag of a profile read by hand, as Microsoft's "Windows hardware
// display color calibration pipeline" page defines it, apart from the code
// that writes it: a fixed part of nine 32-bit fields ('MHC2', reserved 0,
// the LUT entry count, the minimum and peak luminance in s15Fixed16, the
// offsets of the matrix and of the red, green and blue LUTs, each from the
// tag's start), the matrix as twelve s15Fixed16 numbers row by row, and each
// LUT an 'sf32' array: its signature, 4 reserved zero bytes, then the count's
// s15Fixed16 values.
#include <array>
#include <cstdint>
#include <vector>

#include "support/ProfileBytes.h"

namespace kelvara::support {

struct Mhc2 {
    std::uint32_t entries = 0;
    std::int32_t minimumLuminance = 0;  // raw s15Fixed16
    std::int32_t peakLuminance = 0;
    std::uint32_t matrixOffset = 0;
    std::array<std::uint32_t, 3> lutOffsets{};
    std::array<std::int32_t, 12> matrix{};  // raw s15Fixed16
    std::array<std::vector<std::int32_t>, 3> luts;  // raw s15Fixed16
};

// The profile's MHC2 tag; throws when it has none, or when a field breaks the
// definition (a signature, a reserved field, a count of 0 or above 4096, a
// matrix or LUT reaching past the tag).
Mhc2 Mhc2Of(const Bytes& profile);

// s15Fixed16 as a number.
double FromS15Fixed16(std::int32_t value);

}  // namespace kelvara::support
