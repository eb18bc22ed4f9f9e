#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/GammaRamp.h"

namespace kelvara {

// Calibration curves as their file holds them: red, green and blue, each of
// the same number of 16-bit levels, at least 2; a formula evaluated at 256.
using CurvePlanes = std::array<std::vector<std::uint16_t>, kRampPlanes>;

// Calibration curves mapped onto the 256 entries of a ramp, with one line that
// says what was read; `curves` keeps the file's own resolution for a profile
// made from them.
struct DecodedCurves {
    GammaRamp ramp;
    CurvePlanes curves;
    std::string description;
};

// Why a calibration source was not taken, in one line.
struct Refusal {
    std::string reason;
};

using CurvesOrRefusal = std::variant<DecodedCurves, Refusal>;

// A number for one of those lines: `digits` after the point, or with no
// digits given at most six significant ones; the same on every locale.
std::string NumberText(double value, int digits = -1);

}  // namespace kelvara
