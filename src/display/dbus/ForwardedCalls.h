#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/DisplayCalls.h"

namespace kelvara {

// A table whose calls, all but Start, pass on to the table `*Target` points
// at: a backend that lives in a module loaded at run time, whose own table is
// known only once Start has loaded it.
template <const DisplayCalls* const* Target>
constexpr DisplayCalls ForwardedCalls(const char* name, DisplayCapabilities can, bool (*start)(std::string&))
{
    return {
        .name = name,
        .can = can,
        .Start = start,
        .EnumDisplayDevicesW = [](std::vector<MonitorInfo>& monitors) { return (*Target)->EnumDisplayDevicesW(monitors); },
        .GetDC = [] { return (*Target)->GetDC(); },
        .CreateDCW = [](const NarrowText& deviceName) { return (*Target)->CreateDCW(deviceName); },
        .ReleaseDC = [](ScreenHandle screen) { (*Target)->ReleaseDC(screen); },
        .GetDeviceGammaRamp = [](ScreenHandle screen, GammaRamp& ramp) { return (*Target)->GetDeviceGammaRamp(screen, ramp); },
        .SetDeviceGammaRamp = [](ScreenHandle screen, const GammaRamp& ramp) {
            return (*Target)->SetDeviceGammaRamp(screen, ramp);
        },
        .SelectCMM = [](std::uint32_t cmmId) { return (*Target)->SelectCMM(cmmId); },
        .SetICMMode = [](ScreenHandle screen, int mode) { return (*Target)->SetICMMode(screen, mode); },
        .GetColorSpace = [](ScreenHandle screen) { return (*Target)->GetColorSpace(screen); },
        .GetLogColorSpaceW = [](ColorSpaceHandle colorSpace, std::u16string& lcsFilename) {
            return (*Target)->GetLogColorSpaceW(colorSpace, lcsFilename);
        },
        .GetMonitorName = [](ScreenHandle screen, NarrowText& monitorName) {
            return (*Target)->GetMonitorName(screen, monitorName);
        },
        .HoldsRamp = [](ScreenHandle screen) { return (*Target)->HoldsRamp(screen); },
        .GetEventDescriptor = [] { return (*Target)->GetEventDescriptor(); },
        .DispatchEvents = [] { return (*Target)->DispatchEvents(); },
        .TookSessionEvent = [] { return (*Target)->TookSessionEvent(); },
        .GetRefusalFacts = [](ScreenHandle screen, RefusalFacts& facts) {
            return (*Target)->GetRefusalFacts(screen, facts);
        },
        .GetStoredProfile = [](ScreenHandle screen, std::vector<unsigned char>& profileBytes) {
            return (*Target)->GetStoredProfile(screen, profileBytes);
        },
        .SystemLoadsCalibration = [] { return (*Target)->SystemLoadsCalibration(); },
    };
}

}  // namespace kelvara
