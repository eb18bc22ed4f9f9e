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

// Which profile MakeMonitorProfile makes.
enum class ProfileForm {
    standard,  // the vcgt alone
    // The Advanced Color form, with Microsoft's MHC2 tag beside the vcgt,
    // the luminance of the EDID's HDR static metadata: for HDR, or a display
    // whose mode is not known.
    advancedColor,
    // The same with the display's SDR white level as its white, for SDR
    // with automatic colour management.
    advancedColorSdr,
};

// The form of profile for a display in `mode`.
ProfileForm ProfileFormFor(AdvancedColor mode);

// The display profile that holds `curves` in its vcgt: with the colorants,
// white point and name of the EDID of the monitor `monitor` names where it
// gives them (a line on standard error says what the profile took), sRGB's
// and no monitor's name without one; dated today. In an Advanced Color form,
// the MHC2 tag's luminance is the display's own figure where it gives the one
// the form takes, else sRGB's reference display's (also said).
std::vector<unsigned char> MakeMonitorProfile(const DisplayCalls* display, const std::optional<NarrowText>& monitor,
                                              CurvePlanes curves, const WaitCalls& wait,
                                              ProfileForm form = ProfileForm::standard);

}  // namespace kelvara
