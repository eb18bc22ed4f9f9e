#include "fake/FakeDisplayCalls.h"

namespace kelvara {

// The fake's screen and colour space are plain tokens.
struct ScreenState {};
struct ColorSpaceState {};

namespace fake {

namespace {

ScreenState theScreen;
ColorSpaceState theColorSpace;
bool icmOn = false;

int FakeSelectCMM(std::uint32_t) { return Display().selectCmmAnswer; }

ScreenHandle FakeGetDC()
{
    ++Display().getDcCalls;
    icmOn = false;
    return Display().screenAvailable ? &theScreen : nullptr;
}

void FakeReleaseDC(ScreenHandle screen)
{
    ++Display().releaseDcCalls;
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
    ramp = Display().deviceRamp;
    return true;
}

bool FakeSetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    ++Display().setRampCalls;
    if (screen == nullptr || Display().setRampFails) {
        return false;
    }
    if (!Display().setRampIgnored) {
        Display().deviceRamp = ramp;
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
    FakeSelectCMM,     FakeGetDC,
    FakeReleaseDC,     FakeSetICMMode,
    FakeGetColorSpace, FakeGetLogColorSpaceW,
    FakeGetDeviceGammaRamp, FakeSetDeviceGammaRamp,
};

}  // namespace fake
}  // namespace kelvara
