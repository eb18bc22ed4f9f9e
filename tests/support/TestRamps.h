#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/GammaRamp.h"

namespace kelvara::support {

// Every entry differs from every other, so mixed planes and shifted entries show.
GammaRamp DistinctRamp();

// The same straight line in all three planes: entry i is i * step.
GammaRamp LinearRamp(std::uint16_t step);

// The bytes of a dump file holding `ramp`, and back; RampOf throws on any other size.
std::string DumpBytes(const GammaRamp& ramp);
GammaRamp RampOf(const std::string& dumpBytes);

// Success when no entry of the two ramps differs by more than `tolerance`;
// otherwise names the first entry where they differ most.
::testing::AssertionResult RampsWithin(const GammaRamp& actual, const GammaRamp& expected, int tolerance);

}  // namespace kelvara::support
