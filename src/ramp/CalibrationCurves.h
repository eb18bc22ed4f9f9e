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

// The arithmetic of curves and profiles without libm, which the tool does not
// link: its loading would cost every run 0.07 ms and 292 KiB for the few calls
// of the runs that decode or make curves.

// base^exponent for a base of 0 to 1 and an exponent above 0, as libm's pow
// gives it: relative, within 10^-15 for each unit of exponent * ln base and
// a few more (tested), far below a 16-bit step.
double PowerOf(double base, double exponent);

// The nearest integer, halves away from zero, as lround gives it; for values
// well within the range of long.
long RoundedToNearest(double value);

// A level of 0 to 1 (beyond it the nearer end) as a ramp's 16-bit entry:
// lround(level * 65535).
std::uint16_t EntryOf(double level);

}  // namespace kelvara
