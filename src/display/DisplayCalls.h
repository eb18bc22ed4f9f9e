#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/GammaRamp.h"
#include "common/Monitor.h"

namespace kelvara {

// Handles that the core only passes back to the backend that gave them: each
// backend keeps a state type of its own behind them, so that several
// backends live in one program.
struct OpaqueScreen;
using ScreenHandle = OpaqueScreen*;  // the screen's device context; null when none could be had
struct OpaqueColorSpace;
using ColorSpaceHandle = OpaqueColorSpace*;

// A backend's own state behind a handle, and back.
template <typename State>
State* StateOf(ScreenHandle screen)
{
    return reinterpret_cast<State*>(screen);
}
template <typename State>
ScreenHandle HandleOf(State* state)
{
    return reinterpret_cast<ScreenHandle>(state);
}

// What a backend can do. The core decides from these, never from a name.
struct DisplayCapabilities {
    bool readsBack;           // GetDeviceGammaRamp gives the ramp that the screen holds
    bool setOutlivesProcess;  // a ramp that was set stays when the process ends
};

// What a backend can establish about a screen that refused a ramp, in the
// order in which the reasons are told.
struct RefusalFacts {
    bool advancedColor = false;  // the display shows HDR / Advanced Color, where gamma ramps are undefined
    bool noGammaRamp = false;    // the device has no gamma ramp at all (a virtual display)
    bool defaultRange = false;   // the system takes ramps within its default range only
};

// The defaults of the calls that a backend need not give.
inline bool NoSessionEvent() { return false; }
inline bool NoRefusalFacts(ScreenHandle, RefusalFacts&) { return false; }
inline bool NoStoredProfile(ScreenHandle, std::vector<unsigned char>&) { return false; }
inline bool NoSystemCalibration() { return false; }

// <wingdi.h> defines these as macros with the same values.
#ifndef ICM_ON
inline constexpr int ICM_ON = 2;
inline constexpr int ICM_QUERY = 3;
#endif

// One display backend: the display colour calls of one platform, or of one
// kind of display server on it. Every call takes a null screen and then
// fails the way its platform documents.
struct DisplayCalls {
    const char* name;
    DisplayCapabilities can;
    // Makes the backend ready for this session; false, with the reason, when
    // it cannot serve it (its display is not there, or offers no gamma).
    bool (*Start)(std::string& reason);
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
    // Without `readsBack`, a set counts as applied when the display did not
    // refuse it.
    bool (*SetDeviceGammaRamp)(ScreenHandle screen, const GammaRamp& ramp);
    // Without `readsBack`: whether the ramp this process set last on the
    // screen is still in force (the display took it away, or the monitor went).
    bool (*HoldsRamp)(ScreenHandle screen);
    // The descriptor that turns readable when the display has events for the
    // backend (a monitor gone or back, a ramp taken away); -1 when it has none.
    // On Windows the events come as messages of the run's thread: any other
    // value stands for them.
    int (*GetEventDescriptor)();
    // Takes the events in; false when the display server has gone.
    bool (*DispatchEvents)();
    // Whether the events taken in since the last call include a session
    // unlocked or the system resumed: the screen may then show another ramp
    // than the one it reads back, and the system may skip a set equal to the
    // last one it applied.
    bool (*TookSessionEvent)() = NoSessionEvent;
    // What the backend can establish about why the screen refused a ramp;
    // false when it can establish nothing.
    bool (*GetRefusalFacts)(ScreenHandle screen, RefusalFacts& facts) = NoRefusalFacts;
    // The bytes of an ICC profile that the display itself keeps for the
    // screen (X11: an output or root window property), for a colour space
    // that names no file; false when it keeps none.
    bool (*GetStoredProfile)(ScreenHandle screen, std::vector<unsigned char>& profileBytes) = NoStoredProfile;
    // Whether the system loads a calibration of its own at sign-in and
    // unlock, over the ramp that was set (Windows' calibration management).
    bool (*SystemLoadsCalibration)() = NoSystemCalibration;
};

// The tables of the platform layers beside this file.
extern const DisplayCalls x11DisplayCalls;
extern const DisplayCalls waylandDisplayCalls;
extern const DisplayCalls gnomeDisplayCalls;
extern const DisplayCalls plasmaDisplayCalls;
extern const DisplayCalls win32DisplayCalls;

// The first of `backends`, in order, that starts; the last one when none
// does (its calls then fail and say why themselves). Each backend before the
// last that does not start says why on standard error; one whose display is
// not named at all gives no reason.
const DisplayCalls& StartDisplay(std::span<const DisplayCalls* const> backends);

}  // namespace kelvara
