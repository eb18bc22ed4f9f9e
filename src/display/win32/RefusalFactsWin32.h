#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display/DisplayCalls.h"

namespace kelvara {

// The calls that tell why Windows may refuse a gamma ramp. Wine knows no
// Advanced Color and no GdiIcmGammaRange, so the Wine tests put answers of
// their own in their place.
struct RefusalFactCalls {
    decltype(&::GetDeviceCaps) GetDeviceCaps;
    decltype(&::RegGetValueW) RegGetValueW;
    decltype(&::GetDisplayConfigBufferSizes) GetDisplayConfigBufferSizes;
    decltype(&::QueryDisplayConfig) QueryDisplayConfig;
    decltype(&::DisplayConfigGetDeviceInfo) DisplayConfigGetDeviceInfo;
};

extern const RefusalFactCalls windowsRefusalFactCalls;

// The facts about the display device `deviceName` (\\.\DISPLAYn; empty when
// it is not known) and its DC: Advanced Color on its active path (Windows 10
// 1709 on), CM_GAMMA_RAMP among the DC's COLORMGMTCAPS, and whether
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ICM GdiIcmGammaRange is
// anything but the DWORD 256 that lifts the default range. Only read.
RefusalFacts Win32RefusalFacts(HDC dc, const std::wstring& deviceName,
                               const RefusalFactCalls& calls = windowsRefusalFactCalls);

// Marks each monitor with the facts that would make a gamma ramp fail on it:
// Advanced Color on, no CM_GAMMA_RAMP on a DC of its display device. Wine
// gives no DC the capability, so there every monitor is marked without
// gamma ramp, although Wine's gamma calls work.
void MarkColorFacts(std::vector<MonitorInfo>& monitors, const RefusalFactCalls& calls = windowsRefusalFactCalls);

}  // namespace kelvara
