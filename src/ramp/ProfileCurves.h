#pragma once

#include <optional>
#include <span>
#include <string>

#include "ramp/CalibrationCurves.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The calibration curves of an ICC profile held in memory: its vcgt tag,
// taken from the container by the platform's profile library and decoded by
// DecodeVcgtTag. The profile is closed on every path.
CurvesOrRefusal ReadProfileCurves(const ProfileCalls& profiles, std::span<const unsigned char> profileBytes);

// The description of an ICC profile held in memory; none when the library
// cannot open it or it has none. The profile is closed on every path.
std::optional<std::u16string> ReadProfileDescription(const ProfileCalls& profiles,
                                                     std::span<const unsigned char> profileBytes);

}  // namespace kelvara
