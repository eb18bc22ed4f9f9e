#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/DisplayCalls.h"

namespace kelvara::fake {

// A monitor of the fake display, with the ramp its own DC reads and sets.
struct FakeMonitor {
    MonitorInfo info;
    GammaRamp ramp;
    bool held = false;  // on the set-only display: a set took, and the display has not taken it away
    std::optional<std::vector<unsigned char>> edid = std::nullopt;  // what GetMonitorEdid gives; none: no EDID
    std::optional<double> sdrWhite = std::nullopt;  // what GetSdrWhiteLevel gives, cd/m²; none: it says nothing
};

// What the fake display answers, and what was done to it.
struct FakeDisplay {
    // RunWithFakes then drives fakeSetOnlyDisplayCalls: a display that cannot
    // read back and holds a ramp only while the run lasts, with events on
    // kEventDescriptor.
    bool setOnly = false;
    int selectCmmAnswer = 1;
    bool screenAvailable = true;   // GetDC answers null otherwise
    bool icmSwitchesOn = true;     // SetICMMode(ICM_ON) takes effect
    std::optional<std::u16string> profileName = u"sRGB Color Space Profile.icm";  // none: the record cannot be had
    bool getRampFails = false;
    bool setRampFails = false;
    bool setRampIgnored = false;   // answers success and keeps the old ramp
    int setRampDrift = 0;          // keeps every entry this much off what was set (up where it fits, else down)
    GammaRamp deviceRamp;          // the ramp of GetDC's screen
    bool deviceRampHeld = false;   // as FakeMonitor::held
    std::vector<FakeMonitor> monitors;  // in the order EnumDisplayDevicesW gives them
    bool monitorsAvailable = true;      // EnumDisplayDevicesW fails otherwise
    bool readBackEvents = false;        // the read-back display has events on kEventDescriptor too
    bool sessionEvent = false;          // the events dispatched next include a session or power event
    std::optional<RefusalFacts> refusalFacts;  // what GetRefusalFacts establishes; none: nothing
    std::optional<std::vector<unsigned char>> storedProfile;  // what GetStoredProfile gives; none: no profile
    bool systemLoadsCalibration = false;       // what SystemLoadsCalibration answers
    std::optional<DisplayCapabilities> can;    // the display's, in place of its table's
    bool storesProfiles = true;                // SetStoredProfile keeps what it is given
    ModeProfile modeProfile = ModeProfile::notAsked;  // what ColorProfileGetDisplayDefault answers
    std::u16string modeProfileName;                   // and the name it gives when it names one

    int getDcCalls = 0;
    int releaseDcCalls = 0;
    bool releasedHandleWasAcquired = false;
    int setRampCalls = 0;
    int createDcCalls = 0;
    int icmOnCalls = 0;
    int getRampCalls = 0;
    int dispatchCalls = 0;
    int storedProfileCalls = 0;
    int startCalls = 0;
    int enumCalls = 0;
    std::vector<GammaRamp> setRamps;  // every ramp SetDeviceGammaRamp was given, in order
    std::vector<NarrowText> storedFor;  // the monitor of every SetStoredProfile, in order
};

inline constexpr int kEventDescriptor = 7;

// Reset to its defaults before each test.
FakeDisplay& Display();

extern const DisplayCalls fakeDisplayCalls;
extern const DisplayCalls fakeSetOnlyDisplayCalls;

}  // namespace kelvara::fake
