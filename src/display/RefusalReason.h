#pragma once

#include "common/GammaRamp.h"
#include "display/ScreenContext.h"

namespace kelvara {

// Windows takes ramps within a default range only, by rules it does not
// document; reported refusals are ramps darker than about half, or warmer
// than about 3400 to 4000 K. Kelvara names the range as the reason only when
// an entry lies more than half the full scale from the linear ramp (entry i
// at i * 257): such a ramp is outside by every report, while a ramp within
// the bound may be refused for another reason.
inline constexpr int kDefaultRangeBound = 32768;

// Whether every entry of every plane lies within kDefaultRangeBound of the linear ramp.
bool WithinDefaultRange(const GammaRamp& ramp);

// After a load the screen refused: one line on standard error with the
// first reason the screen's backend can establish, or that it knows none; a
// backend that can establish nothing says nothing.
// Under HDR a ramp that is refused is explained by HDR alone; SDR with
// automatic colour management takes ramps, so it explains no refusal.
void ExplainRefusal(const ScreenContext& screen, const GammaRamp& ramp);

// Before a ramp is kept on the screen: one line on standard error when the
// display is in HDR (the ramp has no defined effect) or in SDR with
// automatic colour management (Windows merges it with the profile's LUT).
void WarnOfAdvancedColor(const ScreenContext& screen);

}  // namespace kelvara
