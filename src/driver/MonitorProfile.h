#pragma once

#include <optional>
#include <vector>

#include "common/Monitor.h"
#include "common/NarrowText.h"
#include "display/DisplayCalls.h"
#include "driver/WaitCalls.h"
#include "ramp/CalibrationCurves.h"

namespace kelvara {

// The monitor that /MONITOR:'s `which` names, with its "Used monitor" line;
// none, reported, when it is not there.
std::optional<MonitorInfo> ChosenMonitor(const DisplayCalls& display, const NarrowText& which);

// The display profile that holds `curves` in its vcgt: with the colorants,
// white point and name of the EDID of the monitor `monitor` names where it
// gives them (a line on standard error says what the profile took), sRGB's
// and no monitor's name without one; dated today. With `advancedColor`, its
// Advanced Color form, with Microsoft's MHC2 tag and the luminance of the
// EDID's HDR static metadata, else sRGB's reference display's (also said).
std::vector<unsigned char> MakeMonitorProfile(const DisplayCalls* display, const std::optional<NarrowText>& monitor,
                                              CurvePlanes curves, const WaitCalls& wait, bool advancedColor = false);

}  // namespace kelvara
