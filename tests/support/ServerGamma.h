#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/GammaRamp.h"

namespace kelvara::support {

// The test's own view of the X server's gamma: RandR over plain blocking XCB
// calls on a fresh connection each time, so that it shows what the server
// holds once kelvara's connection is gone. It shares no code with kelvara.
// Throws when the server cannot be reached, the output has no CRTC, or its
// CRTC's ramp is not 256 entries (no resampling here).

// The primary output's CRTC.
GammaRamp ReadServerRamp();
void SetServerRamp(const GammaRamp& ramp);

// The CRTC of the output of that name.
GammaRamp ReadOutputRamp(const std::string& output);
void SetOutputRamp(const std::string& output, const GammaRamp& ramp);

// The one CRTC that the output may use (each output of the dummy driver has
// its own), also while the output is off.
void SetOwnCrtcRamp(const std::string& output, const GammaRamp& ramp);

// Every output that has a CRTC, by name.
std::map<std::string, GammaRamp> ReadEveryRamp();

// Whether the outputs with a CRTC are those expected, each CRTC holding its
// ramp; when not, says where the first difference is.
::testing::AssertionResult EveryCrtcHolds(const std::map<std::string, GammaRamp>& expected);

}  // namespace kelvara::support
