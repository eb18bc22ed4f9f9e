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
        name,
        can,
        start,
        [](std::uint32_t cmmId) { return (*Target)->SelectCMM(cmmId); },
        [](std::vector<MonitorInfo>& monitors) { return (*Target)->EnumDisplayDevicesW(monitors); },
        [] { return (*Target)->GetDC(); },
        [](const NarrowText& deviceName) { return (*Target)->CreateDCW(deviceName); },
        [](ScreenHandle screen) { (*Target)->ReleaseDC(screen); },
        [](ScreenHandle screen, int mode) { return (*Target)->SetICMMode(screen, mode); },
        [](ScreenHandle screen) { return (*Target)->GetColorSpace(screen); },
        [](ColorSpaceHandle colorSpace, std::u16string& lcsFilename) {
            return (*Target)->GetLogColorSpaceW(colorSpace, lcsFilename);
        },
        [](ScreenHandle screen, GammaRamp& ramp) { return (*Target)->GetDeviceGammaRamp(screen, ramp); },
        [](ScreenHandle screen, const GammaRamp& ramp) { return (*Target)->SetDeviceGammaRamp(screen, ramp); },
        [](ScreenHandle screen) { return (*Target)->HoldsRamp(screen); },
        [] { return (*Target)->GetEventDescriptor(); },
        [] { return (*Target)->DispatchEvents(); },
    };
}

}  // namespace kelvara
