#include "fake/FakeDisplayCalls.h"

namespace kelvara {

// GetDC's screen is a token; a monitor's screen names the monitor.
struct ScreenState {
    std::size_t monitor = 0;
};
struct ColorSpaceState {};

namespace fake {

namespace {

ScreenState theScreen;
ColorSpaceState theColorSpace;
bool icmOn = false;

int FakeSelectCMM(std::uint32_t) { return Display().selectCmmAnswer; }

bool FakeEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    if (!Display().monitorsAvailable) {
        return false;
    }
    monitors.clear();
    for (const FakeMonitor& monitor : Display().monitors) {
        monitors.push_back(monitor.info);
    }
    return true;
}

ScreenHandle FakeCreateDCW(const NarrowText& deviceName)
{
    ++Display().getDcCalls;
    ++Display().createDcCalls;
    icmOn = false;
    for (std::size_t i = 0; i < Display().monitors.size(); ++i) {
        if (Display().monitors[i].info.name == deviceName) {
            return new ScreenState{i};
        }
    }
    return nullptr;
}

// The ramp a screen's gamma calls reach.
GammaRamp& RampOf(ScreenHandle screen)
{
    return screen == &theScreen ? Display().deviceRamp : Display().monitors.at(screen->monitor).ramp;
}

ScreenHandle FakeGetDC()
{
    ++Display().getDcCalls;
    icmOn = false;
    return Display().screenAvailable ? &theScreen : nullptr;
}

void FakeReleaseDC(ScreenHandle screen)
{
    ++Display().releaseDcCalls;
    if (screen != nullptr && screen != &theScreen) {
        delete screen;
        return;
    }
    Display().releasedHandleWasAcquired = screen == (Display().screenAvailable ? &theScreen : nullptr);
}

int FakeSetICMMode(ScreenHandle screen, int mode)
{
    if (screen == nullptr) {
        return 0;
    }
    if (mode == ICM_ON) {
        ++Display().icmOnCalls;
        icmOn = Display().icmSwitchesOn;
        return icmOn;
    }
    return mode == ICM_QUERY ? (icmOn ? ICM_ON : 1) : 0;
}

ColorSpaceHandle FakeGetColorSpace(ScreenHandle screen) { return screen == nullptr ? nullptr : &theColorSpace; }

bool FakeGetLogColorSpaceW(ColorSpaceHandle colorSpace, std::u16string& lcsFilename)
{
    if (colorSpace == nullptr || !Display().profileName) {
        return false;
    }
    lcsFilename = *Display().profileName;
    return true;
}

bool FakeGetDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp)
{
    if (screen == nullptr || Display().getRampFails) {
        return false;
    }
    ramp = RampOf(screen);
    return true;
}

GammaRamp Drifted(GammaRamp ramp, int drift)
{
    for (RampPlane* plane : {&ramp.red, &ramp.green, &ramp.blue}) {
        for (std::uint16_t& level : *plane) {
            level = static_cast<std::uint16_t>(level + drift <= 65535 ? level + drift : level - drift);
        }
    }
    return ramp;
}

bool FakeSetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    ++Display().setRampCalls;
    if (screen == nullptr || Display().setRampFails) {
        return false;
    }
    if (!Display().setRampIgnored) {
        RampOf(screen) = Drifted(ramp, Display().setRampDrift);
    }
    return true;
}

}  // namespace

FakeDisplay& Display()
{
    static FakeDisplay display;
    return display;
}

const DisplayCalls fakeDisplayCalls = {
    FakeSelectCMM,     FakeEnumDisplayDevicesW,
    FakeGetDC,         FakeCreateDCW,
    FakeReleaseDC,     FakeSetICMMode,
    FakeGetColorSpace, FakeGetLogColorSpaceW,
    FakeGetDeviceGammaRamp, FakeSetDeviceGammaRamp,
};

}  // namespace fake
}  // namespace kelvara
