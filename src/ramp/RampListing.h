#pragma once

#include "common/GammaRamp.h"

namespace kelvara {

// Prints the ramp as a table of 256 rows, one per input level: R, G and B.
void ListRamp(const GammaRamp& ramp);

}  // namespace kelvara
