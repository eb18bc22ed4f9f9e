#pragma once

#include "common/GammaRamp.h"

namespace kelvara::x11 {

// The test's own view of the X server's gamma: the primary output's CRTC, read
// and set on a fresh connection each time, so that it shows what the server
// holds once kelvara's connection is gone. Throws when the server cannot be
// reached or its CRTC's ramp is not 256 entries (no resampling here).
GammaRamp ReadServerRamp();
void SetServerRamp(const GammaRamp& ramp);

}  // namespace kelvara::x11
