#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The gamma calls on a DC of the primary display device. On an extended
// desktop of several monitors (Windows 10 1903 on) the whole-screen DC refuses
// gamma ramps while a display device's DC takes them, so the gamma calls of
// win32DisplayCalls fall back to these. The DC is made at the first call and
// deleted with the screen's ReleaseDC.
bool GetPrimaryDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp);
bool SetPrimaryDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp);

}  // namespace kelvara
