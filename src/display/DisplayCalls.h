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
struct ColorManagementCalls;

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
    bool setsRamp = true;     // SetDeviceGammaRamp can put a ramp on the screen at all
    // The desktop applies the default profile that the system's colour
    // management has for a monitor, at every sign-in, without Kelvara: a
    // profile that /INSTALL makes the default holds.
    bool loadsDefaultProfile = false;
};

// What a backend can establish about a screen that refused a ramp, in the
// order in which the reasons are told.
struct RefusalFacts {
    // Under HDR a gamma ramp is undefined; under WCG Windows merges it with
    // the calibration of the display's profile, which is no refusal.
    AdvancedColor advancedColor = AdvancedColor::off;
    bool noGammaRamp = false;    // the device has no gamma ramp at all (a virtual display)
    bool defaultRange = false;   // the system takes ramps within its default range only
};

// What the system answers of the profile it uses for a screen in the colour
// mode its display is in, where it keeps one per mode.
enum class ModeProfile {
    notAsked,  // it has no such answer for the screen: the colour space's profile stands
    named,     // the profile's name
    none,      // it uses no profile in that mode
};

// What DispatchEvents found of the display server.
enum class ServerState { answering, gone };
// What TookSessionEvent found among the events taken in.
enum class SessionEvent { none, unlockedOrResumed };
// Who loads a calibration at sign-in and unlock, over the ramp that was set.
enum class CalibrationLoader { none, system };

// <wingdi.h> defines these as macros with the same values.
#ifndef ICM_ON
inline constexpr int ICM_OFF = 1;
inline constexpr int ICM_ON = 2;
inline constexpr int ICM_QUERY = 3;
#endif

// The defaults of the calls that a backend need not give: what a display
// without colour management, events or facts of its own answers.
inline int NoCmm(std::uint32_t) { return 0; }
inline int NoIcm(ScreenHandle, int) { return ICM_OFF; }
inline ColorSpaceHandle NoColorSpace(ScreenHandle) { return nullptr; }
inline bool NoLogColorSpace(ColorSpaceHandle, std::u16string&) { return false; }
inline bool NoMonitorName(ScreenHandle, NarrowText&) { return false; }
inline bool ReadBackInstead(ScreenHandle) { return false; }
inline int NoEventDescriptor() { return -1; }
inline ServerState NoEventsToTake() { return ServerState::answering; }
inline SessionEvent NoSessionEvent() { return SessionEvent::none; }
inline bool NoRefusalFacts(ScreenHandle, RefusalFacts&) { return false; }
inline bool NoStoredProfile(ScreenHandle, std::vector<unsigned char>&) { return false; }
inline CalibrationLoader NoSystemCalibration() { return CalibrationLoader::none; }
inline bool NoMonitorEdid(const NarrowText&, std::vector<unsigned char>&) { return false; }
inline bool NoProfileToStore(const NarrowText&, std::span<const unsigned char>) { return false; }
inline ModeProfile NoModeProfile(ScreenHandle, std::u16string&) { return ModeProfile::notAsked; }
inline bool NoSdrWhiteLevel(const NarrowText&, double&) { return false; }
inline const char* NoOwnProfileSetting() { return nullptr; }

// One display backend: the display colour calls of one platform, or of one
// kind of display server on it, filled in with designated initializers.
// Every call takes a null screen and then fails the way its platform
// documents. The calls with a default are those a backend need not give.
struct DisplayCalls {
    const char* name;
    DisplayCapabilities can;
    // Makes the backend ready for this session; false, with the reason, when
    // it cannot serve it (its display is not there, or offers no gamma).
    bool (*Start)(std::string& reason);
    // The monitors that show a picture, in the platform's own order; false
    // when there is no display to ask.
    bool (*EnumDisplayDevicesW)(std::vector<MonitorInfo>& monitors);
    // The screen of the run when no monitor is chosen: on Windows the whole
    // screen, elsewhere monitor 1 of OrderMonitors.
    ScreenHandle (*GetDC)();
    // One monitor, by the name EnumDisplayDevicesW gave it; null when it is not there.
    ScreenHandle (*CreateDCW)(const NarrowText& deviceName);
    // Ends a screen from GetDC or CreateDCW.
    void (*ReleaseDC)(ScreenHandle screen);
    bool (*GetDeviceGammaRamp)(ScreenHandle screen, GammaRamp& ramp);
    // Without `readsBack`, a set counts as applied when the display did not
    // refuse it.
    bool (*SetDeviceGammaRamp)(ScreenHandle screen, const GammaRamp& ramp);

    int (*SelectCMM)(std::uint32_t cmmId) = NoCmm;  // 1 when the module is in use
    int (*SetICMMode)(ScreenHandle screen, int mode) = NoIcm;
    ColorSpaceHandle (*GetColorSpace)(ScreenHandle screen) = NoColorSpace;
    // Gives the profile's file name (lcsFilename) when the colour space record can be had.
    bool (*GetLogColorSpaceW)(ColorSpaceHandle colorSpace, std::u16string& lcsFilename) = NoLogColorSpace;
    // The name by which the system's colour management knows the screen's
    // monitor (X11: its RandR output; GNOME: its connector).
    bool (*GetMonitorName)(ScreenHandle screen, NarrowText& monitorName) = NoMonitorName;
    // Without `readsBack`: whether the ramp this process set last on the
    // screen is still in force (the display took it away, or the monitor went).
    bool (*HoldsRamp)(ScreenHandle screen) = ReadBackInstead;
    // The descriptor that turns readable when the display has events for the
    // backend (a monitor gone or back, a ramp taken away); -1 when it has none.
    // On Windows the events come as messages of the run's thread: any other
    // value stands for them.
    int (*GetEventDescriptor)() = NoEventDescriptor;
    // Takes the events in.
    ServerState (*DispatchEvents)() = NoEventsToTake;
    // Whether the events taken in since the last call include a session
    // unlocked or the system resumed: the screen may then show another ramp
    // than the one it reads back, and the system may skip a set equal to the
    // last one it applied.
    SessionEvent (*TookSessionEvent)() = NoSessionEvent;
    // What the backend can establish about why the screen refused a ramp;
    // false when it can establish nothing.
    bool (*GetRefusalFacts)(ScreenHandle screen, RefusalFacts& facts) = NoRefusalFacts;
    // The bytes of an ICC profile that the display itself keeps for the
    // screen (X11: an output or root window property), for a colour space
    // that names no file; false when it keeps none.
    bool (*GetStoredProfile)(ScreenHandle screen, std::vector<unsigned char>& profileBytes) = NoStoredProfile;
    // Whether the system loads a calibration of its own at sign-in and
    // unlock, over the ramp that was set (Windows' calibration management).
    CalibrationLoader (*SystemLoadsCalibration)() = NoSystemCalibration;
    // The EDID that the monitor EnumDisplayDevicesW names `deviceName` sent,
    // as the display keeps it (X11: its RandR output's EDID property), without
    // touching its screen; false when it keeps none or cannot be asked.
    bool (*GetMonitorEdid)(const NarrowText& deviceName, std::vector<unsigned char>& edid) = NoMonitorEdid;
    // Keeps an installed profile as the display's own for the monitor
    // EnumDisplayDevicesW names `deviceName` (X11: its output's and the root
    // window's _ICC_PROFILE, as the field's loaders set them), where programs
    // that manage colour themselves look for it; empty bytes take it away.
    // False when the display keeps none or could not be told.
    bool (*SetStoredProfile)(const NarrowText& deviceName, std::span<const unsigned char> profileBytes) =
        NoProfileToStore;
    // The profile the system uses for the screen in its display's colour
    // mode (Windows 10 build 20348 on, which keeps standard and Advanced
    // Color associations apart), asked before the colour space.
    ModeProfile (*ColorProfileGetDisplayDefault)(ScreenHandle screen, std::u16string& profileName) = NoModeProfile;
    // The luminance in cd/m² at which the monitor EnumDisplayDevicesW names
    // `deviceName` shows the white of SDR content (Windows:
    // DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL); false where the display
    // does not say.
    bool (*GetSdrWhiteLevel)(const NarrowText& deviceName, double& nits) = NoSdrWhiteLevel;
    // Where nothing loads an installed profile: the display server's own
    // setting that applies a profile file to a monitor, told as a sentence;
    // null where it has none.
    const char* (*OwnProfileSetting)() = NoOwnProfileSetting;
    // The colour management that comes with the display server, in place of
    // the platform's (KWin keeps Plasma's outputs' profiles, not colord);
    // null where the platform's serves it.
    const ColorManagementCalls* colorManagement = nullptr;
};

// The colour management of a run on `display`: its own, else the platform's
// (null where there is none).
inline const ColorManagementCalls* ColorManagementOf(const DisplayCalls& display,
                                                     const ColorManagementCalls* platform)
{
    return display.colorManagement != nullptr ? display.colorManagement : platform;
}

// What a request to the system's colour management came to.
enum class ColorOutcome {
    Done,
    NoLoader,  // nothing here would load an installed profile into the monitor
    Refused,   // the service refused, failed or did not answer in time; nothing changed
    Stopped,   // a stop request came first; nothing changed
};

// Where an install puts a profile.
struct ProfileFolders {
    NarrowText profiles;  // the folder the loader takes the user's profiles from
    // Where the new profile is written first when it cannot be written into
    // `profiles` itself (Windows' colour folder is the system's), from where
    // InstallColorProfileW copies it in; empty: straight into `profiles`.
    NarrowText staging;
};

// The defaults of a platform without a loader: each says so.
inline ColorOutcome NoLoaderHere(std::string& reason)
{
    reason = "this system has no colour management that loads an installed profile";
    return ColorOutcome::NoLoader;
}
inline ColorOutcome NoProfileFolders(const NarrowText&, ProfileFolders&, std::string& reason)
{
    return NoLoaderHere(reason);
}
inline ColorOutcome NoProfileCopy(const NarrowText&, NarrowText&, std::string& reason) { return NoLoaderHere(reason); }
inline ColorOutcome NoProfileToRemove(const NarrowText&, std::string& reason) { return NoLoaderHere(reason); }
inline ColorOutcome NoAssociation(const NarrowText&, const NarrowText&, std::string& reason)
{
    return NoLoaderHere(reason);
}
inline ColorOutcome NoAssociatedProfiles(const NarrowText&, std::vector<NarrowText>&, std::string& reason)
{
    return NoLoaderHere(reason);
}
inline bool UsedByNoMonitor(const NarrowText&) { return false; }
inline ColorOutcome NoModeAssociation(const NarrowText&, const NarrowText&, AdvancedColor, std::string& reason)
{
    reason = "this system keeps no associations for a display's Advanced Color modes";
    return ColorOutcome::Refused;
}

// The system's colour management beside the display (colord on Linux,
// mscms on Windows): the profiles it keeps and the default it hands a
// monitor's loader. The calls of a platform that has one; a monitor is named
// as the display calls name it (GetMonitorName, else EnumDisplayDevicesW's
// name). Each call waits 5 s at most and ends on a stop request; one that
// does not answer Done has changed nothing, and says why in `reason`.
struct ColorManagementCalls {
    // The file of the default profile of the monitor that the display calls
    // name `monitorName`; false when there is none or the service cannot say.
    bool (*DefaultProfileFile)(const NarrowText& monitorName, NarrowText& fileName);

    // The folders of an install for the monitor, made where they are missing.
    ColorOutcome (*GetProfileFolders)(const NarrowText& monitorName, ProfileFolders& folders,
                                      std::string& reason) = NoProfileFolders;
    // Makes a profile that Kelvara wrote known to the system: Windows copies
    // it from ProfileFolders::staging into the profiles' folder under the same
    // name, replacing no file there; colord registers it. `installedFile` is
    // the file the system keeps it as: that one, or one it knew these very
    // bytes from already.
    ColorOutcome (*InstallColorProfileW)(const NarrowText& writtenFile, NarrowText& installedFile,
                                         std::string& reason) = NoProfileCopy;
    // Makes a profile of the profiles' folder the monitor's default, its
    // earlier profiles kept behind it.
    ColorOutcome (*AssociateColorProfileWithDeviceW)(const NarrowText& monitorName, const NarrowText& profileFile,
                                                     std::string& reason) = NoAssociation;
    // The files of the profiles associated with the monitor, in no set order.
    ColorOutcome (*EnumColorProfilesW)(const NarrowText& monitorName, std::vector<NarrowText>& profileFiles,
                                       std::string& reason) = NoAssociatedProfiles;
    // Ends one profile's association with the monitor: the profile associated
    // before it is the default again.
    ColorOutcome (*DisassociateColorProfileFromDeviceW)(const NarrowText& monitorName, const NarrowText& profileFile,
                                                        std::string& reason) = NoAssociation;
    // Whether any monitor, shown or not, still has the profile associated.
    bool (*ProfileInUse)(const NarrowText& profileFile) = UsedByNoMonitor;
    // Takes a profile that no monitor uses out of the system, its file removed.
    ColorOutcome (*UninstallColorProfileW)(const NarrowText& profileFile, std::string& reason) = NoProfileToRemove;
    // In place of AssociateColorProfileWithDeviceW and
    // DisassociateColorProfileFromDeviceW for a display in Advanced Color
    // (`mode` wcg or hdr), whose profile Windows takes from an association
    // list of that mode: makes the profile the default of the list for the
    // current user, or ends its association there.
    ColorOutcome (*ColorProfileAddDisplayAssociation)(const NarrowText& monitorName, const NarrowText& profileFile,
                                                      AdvancedColor mode, std::string& reason) = NoModeAssociation;
    ColorOutcome (*ColorProfileRemoveDisplayAssociation)(const NarrowText& monitorName, const NarrowText& profileFile,
                                                         AdvancedColor mode, std::string& reason) = NoModeAssociation;
};

// The first of `backends`, in order, that starts; the last one when none
// does (its calls then fail and say why themselves). Each backend before the
// last that does not start says why on standard error; one whose display is
// not named at all gives no reason.
const DisplayCalls& StartDisplay(std::span<const DisplayCalls* const> backends);

}  // namespace kelvara
