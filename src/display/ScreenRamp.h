#pragma once

#include "common/GammaRamp.h"
#include "display/ScreenContext.h"

namespace kelvara {

// Reads the ramp the screen holds.
bool ReadScreenRamp(const ScreenContext& screen, GammaRamp& ramp);

// Says so when the screen's display can set a ramp but cannot give it back.
bool RefuseReadingBack(const ScreenContext& screen);

// Sets the ramp and reads it back: a set call can answer success and leave
// the ramp as it was, so a ramp counts as applied only when the screen gives
// it back (RampsAgree). A display that cannot read back is taken at its word.
bool ApplyRamp(const ScreenContext& screen, const GammaRamp& ramp);

// Loads the ramp anew on a system that skips a set equal to the last one it
// applied although the screen may show another: first the ramp with one
// entry one 8-bit step off, then the ramp itself, applied as ApplyRamp does.
bool ReloadRamp(const ScreenContext& screen, const GammaRamp& ramp);

}  // namespace kelvara
