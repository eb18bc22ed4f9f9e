#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "common/GammaRamp.h"

namespace kelvara {

// Calibration curves mapped onto the 256 entries of a ramp, with one line that
// says what was read.
struct DecodedCurves {
    GammaRamp ramp;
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

// A level of 0 to 1 as a ramp's 16-bit entry, rounded to the nearest (a half
// up), as lround(level * 65535) gives it: the tool links no maths library.
std::uint16_t EntryOf(double level);

}  // namespace kelvara
