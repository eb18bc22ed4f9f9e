#include "fakes/FakeDisplayCalls.h"

#include <utility>

#include "common/WorkWhileWaiting.h"

namespace kelvara::fake {

namespace {

// GetDC's screen is a token; a monitor's screen names the monitor.
struct FakeScreen {
    NarrowText monitor;
};
struct FakeColorSpace {};

FakeScreen theScreenState;
const ScreenHandle theScreen = HandleOf(&theScreenState);
FakeColorSpace theColorSpaceState;
bool icmOn = false;

int FakeSelectCMM(std::uint32_t) { return Display().selectCmmAnswer; }

bool FakeEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    ++Display().enumCalls;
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
            return HandleOf(new FakeScreen{deviceName});
        }
    }
    return nullptr;
}

// The ramp a screen's gamma calls reach.
// The monitor a screen reaches; none once it has been taken away.
FakeMonitor* MonitorOf(ScreenHandle screen)
{
    for (FakeMonitor& monitor : Display().monitors) {
        if (monitor.info.name == StateOf<FakeScreen>(screen)->monitor) {
            return &monitor;
        }
    }
    return nullptr;
}

// The ramp and the hold that a screen's gamma calls reach; null for a monitor that has gone.
GammaRamp* RampOf(ScreenHandle screen)
{
    if (screen == theScreen) {
        return &Display().deviceRamp;
    }
    FakeMonitor* monitor = MonitorOf(screen);
    return monitor != nullptr ? &monitor->ramp : nullptr;
}

bool* HeldOf(ScreenHandle screen)
{
    if (screen == theScreen) {
        return &Display().deviceRampHeld;
    }
    FakeMonitor* monitor = MonitorOf(screen);
    return monitor != nullptr ? &monitor->held : nullptr;
}

ScreenHandle FakeGetDC()
{
    ++Display().getDcCalls;
    icmOn = false;
    return Display().screenAvailable ? theScreen : nullptr;
}

void FakeReleaseDC(ScreenHandle screen)
{
    ++Display().releaseDcCalls;
    if (screen != nullptr && screen != theScreen) {
        delete StateOf<FakeScreen>(screen);
        return;
    }
    Display().releasedHandleWasAcquired = screen == (Display().screenAvailable ? theScreen : nullptr);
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

ColorSpaceHandle FakeGetColorSpace(ScreenHandle screen)
{
    return screen == nullptr ? nullptr : reinterpret_cast<ColorSpaceHandle>(&theColorSpaceState);
}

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
    ++Display().getRampCalls;
    if (screen == nullptr || Display().getRampFails || RampOf(screen) == nullptr) {
        return false;
    }
    ramp = *RampOf(screen);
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

// A display server's set: the run's work that waits for no answer is done meanwhile.
bool FakeSetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    DoWorkWhileWaiting();
    ++Display().setRampCalls;
    Display().setRamps.push_back(ramp);
    if (screen == nullptr || Display().setRampFails || RampOf(screen) == nullptr) {
        return false;
    }
    if (!Display().setRampIgnored) {
        *RampOf(screen) = Drifted(ramp, Display().setRampDrift);
    }
    *HeldOf(screen) = true;
    return true;
}

bool FakeStart(std::string&)
{
    ++Display().startCalls;
    return true;
}

bool FakeGetMonitorEdid(const NarrowText& deviceName, std::vector<unsigned char>& edid)
{
    for (const FakeMonitor& monitor : Display().monitors) {
        if (monitor.info.name == deviceName && monitor.edid) {
            edid = *monitor.edid;
            return true;
        }
    }
    return false;
}

// A display that cannot read back has nothing to give.
bool FakeSetOnlyGetDeviceGammaRamp(ScreenHandle, GammaRamp&)
{
    ++Display().getRampCalls;
    return false;
}

bool FakeHoldsRamp(ScreenHandle screen) { return screen != nullptr && HeldOf(screen) != nullptr && *HeldOf(screen); }

int FakeReadBackEventDescriptor() { return Display().readBackEvents ? kEventDescriptor : -1; }
int FakeEventDescriptor() { return kEventDescriptor; }

ServerState FakeDispatchEvents()
{
    ++Display().dispatchCalls;
    return Display().monitorsAvailable ? ServerState::answering : ServerState::gone;
}

SessionEvent FakeTookSessionEvent()
{
    return std::exchange(Display().sessionEvent, false) ? SessionEvent::unlockedOrResumed : SessionEvent::none;
}

bool FakeGetSdrWhiteLevel(const NarrowText& deviceName, double& nits)
{
    for (const FakeMonitor& monitor : Display().monitors) {
        if (monitor.info.name == deviceName && monitor.sdrWhite) {
            nits = *monitor.sdrWhite;
            return true;
        }
    }
    return false;
}

bool FakeGetRefusalFacts(ScreenHandle, RefusalFacts& facts)
{
    if (!Display().refusalFacts) {
        return false;
    }
    facts = *Display().refusalFacts;
    return true;
}

// The stored profile is the display's, for whichever monitor it is set.
bool FakeSetStoredProfile(const NarrowText& deviceName, std::span<const unsigned char> profileBytes)
{
    Display().storedFor.push_back(deviceName);
    if (!Display().storesProfiles) {
        return false;
    }
    if (profileBytes.empty()) {
        Display().storedProfile.reset();
    } else {
        Display().storedProfile.emplace(profileBytes.begin(), profileBytes.end());
    }
    return true;
}

CalibrationLoader FakeSystemLoadsCalibration()
{
    return Display().systemLoadsCalibration ? CalibrationLoader::system : CalibrationLoader::none;
}

ModeProfile FakeColorProfileGetDisplayDefault(ScreenHandle, std::u16string& profileName)
{
    if (Display().modeProfile == ModeProfile::named) {
        profileName = Display().modeProfileName;
    }
    return Display().modeProfile;
}

}  // namespace

FakeDisplay& Display()
{
    static FakeDisplay display;
    return display;
}

bool FakeGetStoredProfile(ScreenHandle screen, std::vector<unsigned char>& profileBytes)
{
    ++Display().storedProfileCalls;
    if (screen == nullptr || !Display().storedProfile) {
        return false;
    }
    profileBytes = *Display().storedProfile;
    return true;
}

const DisplayCalls fakeDisplayCalls = {
    .name = "fake",
    .can = {.readsBack = true, .setOutlivesProcess = true, .loadsDefaultProfile = true},
    .Start = FakeStart,
    .EnumDisplayDevicesW = FakeEnumDisplayDevicesW,
    .GetDC = FakeGetDC,
    .CreateDCW = FakeCreateDCW,
    .ReleaseDC = FakeReleaseDC,
    .GetDeviceGammaRamp = FakeGetDeviceGammaRamp,
    .SetDeviceGammaRamp = FakeSetDeviceGammaRamp,
    .SelectCMM = FakeSelectCMM,
    .SetICMMode = FakeSetICMMode,
    .GetColorSpace = FakeGetColorSpace,
    .GetLogColorSpaceW = FakeGetLogColorSpaceW,
    .HoldsRamp = FakeHoldsRamp,
    .GetEventDescriptor = FakeReadBackEventDescriptor,
    .DispatchEvents = FakeDispatchEvents,
    .TookSessionEvent = FakeTookSessionEvent,
    .GetRefusalFacts = FakeGetRefusalFacts,
    .GetStoredProfile = FakeGetStoredProfile,
    .SystemLoadsCalibration = FakeSystemLoadsCalibration,
    .GetMonitorEdid = FakeGetMonitorEdid,
    .SetStoredProfile = FakeSetStoredProfile,
    .ColorProfileGetDisplayDefault = FakeColorProfileGetDisplayDefault,
    .GetSdrWhiteLevel = FakeGetSdrWhiteLevel,
};

// The same fake, read back and a lasting set taken away; defined after
// fakeDisplayCalls, which it copies.
const DisplayCalls fakeSetOnlyDisplayCalls = [] {
    DisplayCalls calls = fakeDisplayCalls;
    calls.name = "fake-set-only";
    calls.can = {.readsBack = false, .setOutlivesProcess = false};
    calls.GetDeviceGammaRamp = FakeSetOnlyGetDeviceGammaRamp;
    calls.GetEventDescriptor = FakeEventDescriptor;
    return calls;
}();

}  // namespace kelvara::fake
