#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display/DisplayCalls.h"
#include "display/win32/DisplayPathsWin32.h"

namespace kelvara {

// The calls that tell why Windows may refuse a gamma ramp. Wine knows no
// Advanced Color and no GdiIcmGammaRange, so the Wine tests put answers of
// their own in their place.
struct RefusalFactCalls {
    decltype(&::GetDeviceCaps) GetDeviceCaps;
    decltype(&::RegGetValueW) RegGetValueW;
    DisplayConfigCalls displayConfig;
    decltype(&::GetDeviceGammaRamp) GetDeviceGammaRamp;
};

extern const RefusalFactCalls windowsRefusalFactCalls;

// The facts about the display device `deviceName` (\\.\DISPLAYn; empty when
// it is not known) and its DC: the Advanced Color of its active paths (see
// AdvancedColorOf), a gamma ramp on the device (CM_GAMMA_RAMP among the DC's
// COLORMGMTCAPS, or a ramp that it gives when asked: Wine gives no DC the
// capability, and a device that answers GetDeviceGammaRamp has one), and whether
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ICM GdiIcmGammaRange is
// anything but the DWORD 256 that lifts the default range. Only read.
RefusalFacts Win32RefusalFacts(HDC dc, const std::wstring& deviceName,
                               const RefusalFactCalls& calls = windowsRefusalFactCalls);

// Marks each monitor with the facts that would make a gamma ramp fail on it:
// HDR or SDR with colour management, no gamma ramp on a DC of its display device.
void MarkColorFacts(std::vector<MonitorInfo>& monitors, const RefusalFactCalls& calls = windowsRefusalFactCalls);

}  // namespace kelvara
