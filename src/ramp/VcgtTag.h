#pragma once

#include <span>

#include "ramp/CalibrationCurves.h"

namespace kelvara {

// Decodes an ICC profile's vcgt tag as the profile library hands it over: the
// type signature 'vcgt', four reserved bytes, the gamma type and its data, all
// big-endian. The table type maps its entries onto 256 by linear
// interpolation; one channel gives the same curve to all three planes. Reads
// no byte beyond `tag`.
CurvesOrRefusal DecodeVcgtTag(std::span<const unsigned char> tag);

}  // namespace kelvara
