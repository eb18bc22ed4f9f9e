#pragma once

#include <string_view>

#include "ramp/CalibrationCurves.h"

namespace kelvara {

// Decodes a calibration file in ArgyllCMS's .cal format: CGATS text that
// begins with CAL, whose table has the columns RGB_I, RGB_R, RGB_G and RGB_B in
// any order beside any others, and at least two rows of values from 0 to 1,
// RGB_I stepping evenly from 0 to 1. The rows map onto 256 entries by linear
// interpolation. Rows are counted from 1 in the reasons. Reads no byte beyond
// `text`; what follows the table's END_DATA is not read.
CurvesOrRefusal DecodeCalFile(std::string_view text);

}  // namespace kelvara
