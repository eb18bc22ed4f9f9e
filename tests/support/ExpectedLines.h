#pragma once

// What kelvara prints on standard output, spelled out once for every C++
// suite: each line exactly as the tool writes it, its misspellings
// ("Managment", "commnad", "sucessfuly") and its "\r\n" line ends included,
// so that a line the tool changes is changed here, and in its twins for the
// shell suites (expected.sh beside this file) and the Python suites
// (tests/gnome/expected.py).
#include <array>
#include <functional>
#include <string>

#include "common/GammaRamp.h"

namespace kelvara::support {

inline const std::string kDefaultFile = "ClorsRamp.dat";
inline const std::string kResetFile = "(none: linear ramp)";

inline const std::string kBanner = "This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n";
inline const std::string kUsage =
    " >Kelvara.exe command [Dumpfilename.ext] \r\n"
    "command - For saving GammaRamp DAC table: type /WRITE in commnad string \r\n"
    " for load GammaRamp table: type /SET \r\n";
inline const std::string kEnd = " END \r\n";

// /? and its like: the usage lines, then a line for each command and option.
inline const std::string kHelp =
    kUsage +
    " /WRITE [dumpfile]   save the screen's Gamma Ramp (default file: ClorsRamp.dat)\r\n"
    " /SET [dumpfile]     load a dump, or an ICC profile's or .cal file's curves\r\n"
    " /MONITORS           list the monitors that show a picture, numbered\r\n"
    " /CHECK [dumpfile]   compare the screen's ramp with the file; status 2: differs\r\n"
    " /RESET              load the linear Gamma Ramp\r\n"
    " /KEEP [dumpfile]    load the file and load it again whenever the ramp changes\r\n"
    " /EXPORT [dumpfile]  write the file's curves as an ICC display profile to /TO:\r\n"
    " /INSTALL [dumpfile] make its profile the monitor's default, loaded at every sign-in\r\n"
    " /UNINSTALL          end /INSTALL's profile: the earlier default is back\r\n"
    " /MONITOR:which      use that monitor: its number or name in the /MONITORS list\r\n"
    " /EVERY:seconds      how often /KEEP looks: 0.1 to 3600 seconds (2 without it)\r\n"
    " /TO:name.icc        the profile file that /EXPORT writes\r\n"
    " /MHC2               /EXPORT: the Advanced Color form, with Windows' MHC2 tag\r\n"
    " /QUIET              print only the lines that say what was done\r\n"
    " /JSON               /MONITORS and /CHECK: print one JSON document\r\n"
    " /? /HELP -h --help  print this help\r\n"
    " /VERSION --version  print the version\r\n";

// /VERSION's line after the banner, a pattern: the version, and the revision
// of the checkout that the build was made from, when it was.
std::string VersionLinePattern(const std::string& version, bool fromACheckout);

// The command word's line, the file's line and the chosen monitor's line.
std::string WordLine(const std::string& shownWord);
std::string FileLine(const std::string& fileName);
std::string MonitorLine(const std::string& name);

// The banner, the command word's line and the file line.
std::string Opening(const std::string& shownWord, const std::string& fileName = kDefaultFile);

// /EXPORT's line of the profile's file, and its refusals of a missing /TO: and of a folder.
std::string ProfileFileLine(const std::string& fileName);
inline const std::string kNoProfileFile = "Option /TO: is missing: /EXPORT writes the profile to the file it names!\r\n";
inline const std::string kProfileNotRegular =
    "Not a regular file: a profile file cannot be a folder, a device, a pipe or a socket!\r\n";

// The refusals of an option ("/MONITOR:", "/EVERY:") given twice or without a value.
std::string GivenTwice(const std::string& option);
std::string NeedsAValue(const std::string& option);

// The line of a monitor that /MONITOR: names and that is not there.
std::string NotThere(const std::string& which);
inline const std::string kNoMonitors = "Could not get the monitors from the display!\r\n";

// The colour report. On the fakes a CMM is there, ICM is on and the profile
// is sRGB's; X11 has no CMM, no ICM and no profile.
inline const std::string kCmmUsed = "CMM used!\r\n";
inline const std::string kIcmOn = "ICM mode = ON \r\n";
inline const std::string kIcmOff = "ICM mode = OFF \r\n";
std::string ProfileLine(const std::string& profile);
inline const std::string kFakeProfile = "sRGB Color Space Profile.icm";
inline const std::string kNoProfile = "(null)";
inline const std::string kFakeReport = kCmmUsed + kIcmOn + ProfileLine(kFakeProfile);
inline const std::string kX11Report = kIcmOff + ProfileLine(kNoProfile);

// Everything a run on the fakes prints before its transfer; a chosen
// monitor's line follows the file line.
std::string Head(const std::string& shownWord, const std::string& fileName = kDefaultFile,
                 const std::string& usedMonitor = "");

// A save: the screen's ramp read, then the file written. A load: the ramp set,
// then the ICM line of the report again.
inline const std::string kGotRamp = "Get Gamma Ramp - ok \r\n";
inline const std::string kNotRead = "Could not get Gamma Ramp from device!\r\n";
inline const std::string kWroteFile = "Write file - OK!\r\n";
inline const std::string kWriteError = "Error write to file!\r\n";
inline const std::string kReadError = "Error read from file!\r\n";
inline const std::string kSetOk =
    "set - OK!\r\n"
    " GammaRamp file sucessfuly store to device!\r\n";
inline const std::string kFakeSetLines = kSetOk + kIcmOn;
inline const std::string kSetRefused = "Could not set Gamma Ramp to device!\r\n";
inline const std::string kNotADump = "Not a GammaRamp dump file: it must hold exactly 1536 bytes!\r\n";
inline const std::string kNotRegular =
    "Not a regular file: a dump file cannot be a folder, a device, a pipe or a socket!\r\n";
// A display that can set a ramp but not read it back, and that keeps it only
// while the process that set it runs (a Wayland compositor's gamma control).
inline const std::string kCannotReadBack = "This display can set the Gamma Ramp but gives no way to read it back!\r\n";
inline const std::string kHeldWhileRunning =
    "Gamma Ramp held until Ctrl+C or SIGTERM: the display keeps it only while Kelvara runs \r\n";
// On standard error, once, when a run that stays drops lines its output cannot take at once.
inline const std::string kLeftOut = "kelvara: the output could not take every line at once: lines were left out, and the "
                                    "Gamma Ramp is kept all the same\n";
inline const std::string kAgrees = "Gamma Ramp of device agrees with file, each entry within 257 \r\n";

// /INSTALL and /UNINSTALL: the profile made the monitor's default, or taken back.
std::string InstalledLine(const std::string& profileFile);
std::string UninstalledLine(const std::string& profileFile);
std::string DefaultProfileLine(const std::string& profileFile);
inline const std::string kNoDefaultProfile = "Default profile: (none: linear ramp) \r\n";
inline const std::string kNoLoader = "Profile not installed: no loader here would apply it at sign-in!\r\n";
inline const std::string kNotInstalled = "Could not install the profile!\r\n";
inline const std::string kNotUninstalled = "Could not uninstall the profile!\r\n";
inline const std::string kNothingOfKelvaras = "No profile of Kelvara's is installed for this monitor!\r\n";
// On standard error after kNoLoader, REASON said first.
std::string NoLoaderKeep(const std::string& reason);

// The lines of a file that could not be created or opened, with the system's error number.
std::string NotCreated(int error);
std::string NotOpened(int error);

// Lines on standard error, each "kelvara: ", the text and a bare line feed.
std::string ErrorLine(const std::string& text);
std::string UnknownWord(const std::string& shownWord);
inline const std::string kNoXDisplay = "kelvara: no X display: DISPLAY is not set\n";

// Why a file could not be created, opened, written or read: the file's name,
// then the cause. A folder is shown as "the folder 'NAME'" or "the current folder".
std::string FileCause(const std::string& fileName, const std::string& cause);
inline const std::string kHeld = "another program holds this file; try again once it has let go of it";
inline const std::string kNoWriting = "no permission to write to this file";
inline const std::string kNoReading = "no permission to read this file";
inline const std::string kNoReplacing = "no permission to replace this file";
inline const std::string kFull = "the disk or your quota is full";
inline const std::string kNoSuchFile = "no such file";
std::string NoNewFileIn(const std::string& shownFolder, const std::string& kind = "dump");
std::string NoWayThrough(const std::string& shownFolder);
std::string NoSuchFolder(const std::string& shownFolder);
// A file refused as no dump: its size, "more than N" when it is larger than was read.
std::string NotADumpCause(const std::string& fileName, const std::string& size);

// The refusal of a ramp whose plane ("red", "green", "blue") is zero throughout.
std::string ZeroPlane(const std::string& plane);

// What a load of a calibration says it read: a vcgt table of 3 channels of
// 16 bits, an ArgyllCMS .cal file; or why it refused the file.
std::string VcgtTableLine(int entries);
std::string CalFileLine(int rows);
std::string CalibrationRefused(const std::string& reason);

// The listing: two headings, then a row "i: R - G - B " for each input level
// i, spelled out from the numbers `row` gives.
inline const std::string kListingHeading = " GammaRamp Table:\r\n";
inline const std::string kListingColumns = " N: R - G - B \r\n";
using ListingRow = std::array<int, 3>;
std::string ListingOf(const std::function<ListingRow(int)>& row);
std::string ExpectedListing(const GammaRamp& ramp);

// On standard error: why Windows refused a load, after its refusal line.
inline const std::string kRefusedInAdvancedColor =
    "kelvara: the display is in HDR / Advanced Color mode, where a Gamma Ramp has no defined effect: switch HDR "
    "off in the display settings to load one\n";
inline const std::string kRefusedWithoutGamma =
    "kelvara: the display device has no Gamma Ramp (no CM_GAMMA_RAMP among its colour management capabilities), "
    "as virtual displays do\n";
inline const std::string kRefusedOutsideRange =
    "kelvara: the Gamma Ramp lies outside the range Windows accepts by default: set the DWORD value "
    "GdiIcmGammaRange to 256 under HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM "
    "(administrator rights), then sign out and in again; Kelvara never writes the registry\n";
inline const std::string kRefusedForNoKnownReason =
    "kelvara: no reason known why the display refused the Gamma Ramp\n";

// On standard error when /KEEP starts on a display in Advanced Color.
inline const std::string kKeptInHdr =
    "kelvara: the display is in HDR, where a Gamma Ramp has no defined effect: Kelvara keeps it all the same, but "
    "what the screen shows of it is up to Windows and the display driver\n";
inline const std::string kKeptInAcm =
    "kelvara: the display is in SDR with automatic colour management: Windows merges the Gamma Ramp with the "
    "calibration LUT of the display's profile (its MHC2 tag), so the screen shows both\n";

}  // namespace kelvara::support
