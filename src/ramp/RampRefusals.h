#pragma once

#include "common/GammaRamp.h"

namespace kelvara {

// Refuses a ramp with a plane that is zero from end to end: that colour would
// go black on the screen. Prints one line naming the first such plane and
// answers true when refused; any other ramp stays the user's choice.
bool RefuseZeroPlane(const GammaRamp& ramp);

}  // namespace kelvara
