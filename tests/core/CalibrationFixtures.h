#pragma once

#include <string>
#include <vector>

#include "common/GammaRamp.h"
#include "ramp/CalibrationCurves.h"

namespace kelvara::fake {

// A file of tests/fixtures/calibration (see make-fixtures.sh there).
std::string FixtureBytes(const std::string& name);
std::vector<unsigned char> FixtureData(const std::string& name);

// The ramp argyll's dispwin loaded from a fixture, as saved beside it.
GammaRamp DispwinRamp(const std::string& source);

// How far a decoded ramp may be from dispwin's: dispwin's ramps reach the CRTC
// within 1 per entry, and argyll rounds a value that falls halfway either way
// (0.9 of 65535: iccvcgt stores 58981, dispwin loads 58982). Measured on
// these fixtures: no difference at all.
inline constexpr int kDispwinTolerance = 1;

// A file of tests/fixtures/edid (see make-edid.sh there).
std::vector<unsigned char> EdidFixture(const std::string& name);

// wide.edid with a CTA-861 extension whose HDR static metadata gives codes
// 96, 64 and 51: 400, 200 and 0.16 cd/m².
std::vector<unsigned char> WideEdidWithHdrMetadata();

// The decoded curves; a refusal fails the test with its reason.
DecodedCurves CurvesOf(const CurvesOrRefusal& result);

// The reason of a refusal, or what was decoded in its place.
std::string ReasonOf(const CurvesOrRefusal& result);

}  // namespace kelvara::fake
