#pragma once

#include "common/GammaRamp.h"

namespace kelvara::files {

// The X server's gamma of the primary output's CRTC, read and set on a fresh
// connection each time, so that it shows what the server holds once kelvara's
// connection is gone. Throws when the server cannot be reached or the CRTC's
// ramp is not 256 entries.
GammaRamp ReadCrtcGamma();
void SetCrtcGamma(const GammaRamp& ramp);

}  // namespace kelvara::files
