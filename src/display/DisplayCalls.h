#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/GammaRamp.h"
#include "common/Monitor.h"

namespace kelvara {

// Each platform defines these; the core only passes the handles back.
struct ScreenState;
using ScreenHandle = ScreenState*;  // the screen's device context; null when none could be had
struct ColorSpaceState;
using ColorSpaceHandle = ColorSpaceState*;

// <wingdi.h> defines these as macros with the same values.
#ifndef ICM_ON
inline constexpr int ICM_ON = 2;
inline constexpr int ICM_QUERY = 3;
#endif

// The display colour calls of one platform. Every call takes a null screen
// and then fails the way its platform documents.
struct DisplayCalls {
    int (*SelectCMM)(std::uint32_t cmmId);  // 1 when the module is in use
    // The monitors that show a picture, in the platform's own order; false
    // when there is no display to ask.
    bool (*EnumDisplayDevicesW)(std::vector<MonitorInfo>& monitors);
    // The screen of the run when no monitor is chosen: on Windows the whole
    // screen, on X11 monitor 1 of OrderMonitors.
    ScreenHandle (*GetDC)();
    // One monitor, by the name EnumDisplayDevicesW gave it; null when it is not there.
    ScreenHandle (*CreateDCW)(const NarrowText& deviceName);
    // Ends a screen from GetDC or CreateDCW.
    void (*ReleaseDC)(ScreenHandle screen);
    int (*SetICMMode)(ScreenHandle screen, int mode);
    ColorSpaceHandle (*GetColorSpace)(ScreenHandle screen);
    // Gives the profile's file name (lcsFilename) when the colour space record can be had.
    bool (*GetLogColorSpaceW)(ColorSpaceHandle colorSpace, std::u16string& lcsFilename);
    bool (*GetDeviceGammaRamp)(ScreenHandle screen, GammaRamp& ramp);
    bool (*SetDeviceGammaRamp)(ScreenHandle screen, const GammaRamp& ramp);
};

// The tables of the platform layers beside this file; a build links one.
extern const DisplayCalls x11DisplayCalls;
extern const DisplayCalls win32DisplayCalls;

}  // namespace kelvara
