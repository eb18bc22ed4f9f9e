#pragma once

#include <span>

#include "ramp/CalibrationCurves.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The calibration curves of an ICC profile held in memory: its vcgt tag,
// taken from the container by the platform's profile library and decoded by
// DecodeVcgtTag. The profile is closed on every path.
CurvesOrRefusal ReadProfileCurves(const ProfileCalls& profiles, std::span<const unsigned char> profileBytes);

}  // namespace kelvara
