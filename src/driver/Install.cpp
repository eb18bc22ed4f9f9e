#include "driver/Install.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/AsciiText.h"
#include "common/Console.h"
#include "common/ShownText.h"
#include "display/Monitors.h"
#include "display/RefusalReason.h"
#include "display/ScreenContext.h"
#include "display/ScreenRamp.h"
#include "driver/Keep.h"
#include "driver/MonitorProfile.h"
#include "ramp/CalibrationFile.h"
#include "ramp/DumpFile.h"

namespace kelvara {

namespace {

constexpr std::string_view kKelvaraPrefix = "Kelvara-";
constexpr std::string_view kProfileSuffix = ".icc";
// "Kelvara-DP-1-2026-12-18-2.icc" and on: a folder that holds them all is
// full of installs that were never taken back.
constexpr int kMostNumberedNames = 99;
constexpr const char* kNoLoaderOnDisplay = "this desktop applies no installed profile to its monitors";
constexpr const char* kNoLoaderNorRamp = "this desktop applies no installed profile to its monitors. The desktop's own "
                                         "display settings take a profile: /EXPORT writes it";

// Others' names and messages on a line: a file's name, colord's reason.
NarrowText Shown(std::string_view text) { return ShownText(text, kShownFileNameBytes); }

// Where the installed profile would not hold: the way that keeps the calibration instead.
void ExplainNoLoader(const DisplayCalls& display, const std::string& reason)
{
    PrintOutcome("Profile not installed: no loader here would apply it at sign-in!\r\n");
    if (display.can.setsRamp) {
        std::fprintf(stderr,
                     "kelvara: %s. /KEEP keeps the calibration instead, started at every sign-in by the user unit: "
                     "systemctl --user enable --now kelvara-keep.service\n",
                     Shown(reason).c_str());
    } else {
        std::fprintf(stderr, "kelvara: %s\n", Shown(reason).c_str());
    }
    if (const char* setting = display.OwnProfileSetting()) {
        std::fprintf(stderr, "kelvara: %s\n", setting);
    }
}

// The line of a request to the colour management that did not answer Done.
void ReportFailure(const DisplayCalls& display, ColorOutcome outcome, const std::string& reason, const char* what)
{
    switch (outcome) {
    case ColorOutcome::NoLoader:
        if (std::string_view(what) == "install") {
            ExplainNoLoader(display, reason);
            return;
        }
        [[fallthrough]];
    case ColorOutcome::Refused:
        PrintOutcome("Could not %s the profile!\r\n", what);
        std::fprintf(stderr, "kelvara: %s\n", Shown(reason).c_str());
        return;
    case ColorOutcome::Stopped:
        PrintOutcome("Could not %s the profile!\r\n", what);
        std::fprintf(stderr, "kelvara: stopped before the profile was %sed\n", what);
        return;
    case ColorOutcome::Done:
        return;
    }
}

// Monitor 1 of the tool's numbering, with its line; none, reported, when the display lists none.
std::optional<MonitorInfo> DefaultMonitor(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    const std::optional<MonitorInfo> first =
        display.EnumDisplayDevicesW(monitors) ? MonitorOne(std::move(monitors)) : std::nullopt;
    if (!first) {
        PrintOutcome("Could not get the monitors from the display!\r\n");
        return std::nullopt;
    }
    PrintReport("Used monitor: %s \r\n", ShownText(first->name, kShownNameBytes).c_str());
    return first;
}

std::optional<MonitorInfo> MonitorOfRun(const DisplayCalls& display, const CommandLine& commandLine)
{
    return commandLine.monitor ? ChosenMonitor(display, *commandLine.monitor) : DefaultMonitor(display);
}

// The name by which the colour management knows the monitor.
NarrowText ColorManagementName(const ScreenContext& screen, const NarrowText& monitor)
{
    NarrowText name;
    return screen.display().GetMonitorName(screen.handle(), name) ? name : monitor;
}

// The monitor's name as a file's name may hold it on every system: letters,
// digits, '-', '_' and '.', and no dot or underscore first ("\\.\DISPLAY1"
// becomes "DISPLAY1").
std::string FileNamePartOf(const NarrowText& monitor)
{
    std::string part;
    for (const char c : monitor) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        part += kept ? c : '_';
    }
    part.erase(0, std::min(part.find_first_not_of("._"), part.size()));
    return part.empty() ? "monitor" : part;
}

// "Kelvara-DUMMY0-2026-12-18", with the user's own date.
std::string ProfileBaseName(const NarrowText& monitor, const LocalTime& today)
{
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
    return std::string(kKelvaraPrefix) + FileNamePartOf(monitor) + "-" + date;
}

NarrowText InFolder(const FileCalls& files, const NarrowText& folder, std::string_view name)
{
    NarrowText path = folder;
    if (!path.empty() && std::string_view(files.folderSeparators).find(path.back()) == std::string_view::npos) {
        path += files.folderSeparators[0];
    }
    return path + NarrowText(name);
}

std::string_view NameOf(std::string_view path, const char* separators)
{
    const std::size_t last = path.find_last_of(separators);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

// Writes the profile under the first of the base name and its numbered
// names that is free both where it is written and in the profiles' folder;
// none, reported, when it cannot be written.
std::optional<NarrowText> WriteNewProfile(const FileCalls& files, const ProfileFolders& folders,
                                          const std::string& baseName, std::span<const unsigned char> profile)
{
    const NarrowText& writeFolder = folders.staging.empty() ? folders.profiles : folders.staging;
    for (int number = 1; number <= kMostNumberedNames; ++number) {
        std::string name = baseName;
        if (number > 1) {
            name += '-';
            name += std::to_string(number);
        }
        name += kProfileSuffix;
        if (files.GetFileAttributesW(InFolder(files, folders.profiles, name)) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        const NarrowText written = InFolder(files, writeFolder, name);
        switch (StoreNewFile(files, profile, written, "profile")) {
        case NewFileOutcome::Done:
            return written;
        case NewFileOutcome::Taken:
            continue;
        case NewFileOutcome::Failed:
            return std::nullopt;
        }
    }
    PrintOutcome("Could not install the profile!\r\n");
    std::fprintf(stderr, "kelvara: %s: every name from %s%s to %s-%d%s is taken\n", Shown(folders.profiles).c_str(),
                 baseName.c_str(), std::string(kProfileSuffix).c_str(), baseName.c_str(), kMostNumberedNames,
                 std::string(kProfileSuffix).c_str());
    return std::nullopt;
}

// Takes back a profile of Kelvara's that holds no association; its file
// goes on every way, also where the system would not take the profile back.
void TakeBack(const FileCalls& files, const ColorManagementCalls& colorManagement, const NarrowText& profileFile)
{
    std::string reason;
    if (colorManagement.UninstallColorProfileW(profileFile, reason) != ColorOutcome::Done) {
        std::fprintf(stderr, "kelvara: %s\n", Shown(reason).c_str());
    }
    if (files.GetFileAttributesW(profileFile) != INVALID_FILE_ATTRIBUTES && !files.DeleteFileW(profileFile, INVALID_HANDLE_VALUE)) {
        std::fprintf(stderr, "kelvara: %s: could not be removed (error %d)\n", Shown(profileFile).c_str(),
                     files.GetLastError());
    }
}

// The profiles of Kelvara's associated with the monitor; none where the
// system cannot say.
std::vector<NarrowText> KelvarasProfiles(const ColorManagementCalls& colorManagement, const NarrowText& colorName)
{
    std::vector<NarrowText> files;
    std::string reason;
    if (colorManagement.EnumColorProfilesW(colorName, files, reason) != ColorOutcome::Done) {
        return {};
    }
    std::erase_if(files, [](const NarrowText& file) { return !IsKelvaraProfile(file); });
    return files;
}

// Where the system keeps one profile a monitor (KWin), the installed one
// took the place of the earlier ones of Kelvara's: each that an install
// wrote (in the profiles' folder) and no monitor uses any more goes. Where
// it keeps a list, they stay behind the new one.
void TakeBackReplaced(const FileCalls& files, const ColorManagementCalls& colorManagement,
                      const ProfileFolders& folders, const std::vector<NarrowText>& earlier,
                      const NarrowText& installed)
{
    for (const NarrowText& profileFile : earlier) {
        const bool written = InFolder(files, folders.profiles, NameOf(profileFile, files.folderSeparators)) == profileFile;
        if (profileFile != installed && written && !colorManagement.ProfileInUse(profileFile)) {
            std::fprintf(stderr, "kelvara: %s: replaced, and no monitor uses it any more: removed\n",
                         Shown(profileFile).c_str());
            TakeBack(files, colorManagement, profileFile);
        }
    }
}

// The lines of a load that a set answered.
void ReportSet(const ScreenContext& screen, const GammaRamp& ramp)
{
    if (ApplyRamp(screen, ramp)) {
        PrintOutcome("set - OK!\r\n");
        PrintOutcome(" GammaRamp file sucessfuly store to device!\r\n");
        return;
    }
    PrintOutcome("Could not set Gamma Ramp to device!\r\n");
    ExplainRefusal(screen, ramp);
}

// Where a set lasts only while the process runs, or the display takes no
// ramp at all, the desktop's loader is the one to apply the default
// profile's curves.
bool KelvaraLoadsCurves(const DisplayCalls& display)
{
    if (!display.can.setsRamp) {
        std::fprintf(stderr, "kelvara: the desktop applies its monitors' profiles itself and takes no Gamma Ramp "
                             "from programs: the monitor reports the profile it was given as its own\n");
        return false;
    }
    if (display.can.setOutlivesProcess) {
        return true;
    }
    std::fprintf(stderr, "kelvara: the desktop applies its monitors' default profiles itself: a ramp that Kelvara "
                         "set would last only while Kelvara runs\n");
    return false;
}

// The whole of a file of at most a calibration file's size; false when it
// cannot be read.
bool ReadWholeFile(const FileCalls& files, const NarrowText& fileName, std::vector<unsigned char>& bytes)
{
    const FileHandle file =
        files.CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bytes.resize(kLargestCalibrationFile + 1);
    std::uint32_t bytesRead = 0;
    const bool read = files.GetFileType(file) == FILE_TYPE_DISK &&
                      files.ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), bytesRead) &&
                      bytesRead <= kLargestCalibrationFile;
    files.CloseHandle(file);
    bytes.resize(bytesRead);
    return read;
}

// The curves that the monitor's default profile gives, with its lines: the
// linear ramp where it has none, or the monitor has no default.
GammaRamp CurvesOfDefault(const Platform& platform, const NarrowText& colorName)
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
    NarrowText fileName;
    if (!platform.colorManagement->DefaultProfileFile(colorName, fileName)) {
        PrintOutcome("Default profile: (none: linear ramp) \r\n");
        return ramp;
    }
    PrintOutcome("Default profile: %s \r\n", Shown(fileName).c_str());
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(platform.files, fileName, bytes)) {
        std::fprintf(stderr, "kelvara: %s: could not be read: the linear ramp is loaded\n", Shown(fileName).c_str());
        return ramp;
    }
    const CurvesOrRefusal curves = DecodeCalibration(platform.profiles, KindOfCalibration(bytes), bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&curves)) {
        std::fprintf(stderr, "kelvara: %s: %s: the linear ramp is loaded\n", Shown(fileName).c_str(),
                     refusal->reason.c_str());
        return ramp;
    }
    const DecodedCurves& decoded = std::get<DecodedCurves>(curves);
    PrintOutcome("Read %s \r\n", decoded.description.c_str());
    return decoded.ramp;
}

// The display keeps an uninstalled profile of Kelvara's no longer; a profile
// that another program stored there since is left.
void ForgetStoredProfile(const ScreenContext& screen, const NarrowText& monitor,
                         const std::vector<std::vector<unsigned char>>& uninstalled)
{
    std::vector<unsigned char> stored;
    if (screen.display().GetStoredProfile(screen.handle(), stored) &&
        std::ranges::find(uninstalled, stored) != uninstalled.end()) {
        screen.display().SetStoredProfile(monitor, {});
    }
}

// The colour mode of the screen's display: in Advanced Color the profile has
// the MHC2 tag and goes to the association list of the mode.
AdvancedColor ModeOf(const ScreenContext& screen)
{
    RefusalFacts facts;
    return screen.display().GetRefusalFacts(screen.handle(), facts) ? facts.advancedColor : AdvancedColor::off;
}

// Where the default profile's MHC2 tag is what Windows applies, a ramp would
// be merged with it (SDR) or have no defined effect (HDR): none is set.
bool LoadsRamp(const DisplayCalls& display, AdvancedColor mode)
{
    if (mode == AdvancedColor::off) {
        return KelvaraLoadsCurves(display);
    }
    std::fprintf(stderr, "kelvara: in Advanced Color Windows applies the calibration of the default profile's MHC2 "
                         "tag itself: no Gamma Ramp is set, which would come on top of it\n");
    return false;
}

}  // namespace

bool IsKelvaraProfile(std::string_view profileFile)
{
    const std::string_view name = NameOf(profileFile, "\\/");
    return name.size() > kKelvaraPrefix.size() + kProfileSuffix.size() &&
           StartsWithIgnoringAsciiCase(name, kKelvaraPrefix) &&
           EqualIgnoringAsciiCase(name.substr(name.size() - kProfileSuffix.size()), kProfileSuffix);
}

int InstallProfile(const PlatformLayers& layers, const CommandLine& commandLine)
{
    if (!TakeStopRequests(layers.wait)) {
        return 1;
    }
    GammaRamp ramp;
    SourceFile source;
    if (ReadDumpFile(layers.files, layers.profiles, commandLine.dumpFileName, ramp, &source) != FileOutcome::Done) {
        return 1;
    }
    const DisplayCalls& display = StartDisplay(layers.displays);
    const ColorManagementCalls* colorManagement = ColorManagementOf(display, layers.colorManagement);
    if (!display.can.loadsDefaultProfile || colorManagement == nullptr) {
        ExplainNoLoader(display, display.can.setsRamp ? kNoLoaderOnDisplay : kNoLoaderNorRamp);
        return 1;
    }
    const std::optional<MonitorInfo> chosen = MonitorOfRun(display, commandLine);
    if (!chosen) {
        return 1;
    }
    const NarrowText& monitor = chosen->name;
    const ScreenContext screen(display, DeviceNameOf(*chosen));
    const NarrowText colorName = ColorManagementName(screen, monitor);
    const AdvancedColor mode = ModeOf(screen);
    ProfileFolders folders;
    std::string reason;
    ColorOutcome outcome = colorManagement->GetProfileFolders(colorName, folders, reason);
    if (outcome != ColorOutcome::Done) {
        ReportFailure(display, outcome, reason, "install");
        return 1;
    }
    const ProfileForm form = ProfileFormFor(mode);
    std::vector<unsigned char> profile =
        source.kind == CalibrationKind::Profile && form == ProfileForm::standard
            ? std::move(source.bytes)
            : MakeMonitorProfile(&display, monitor, std::move(source.curves), layers.wait, form);
    if (layers.wait.WaitForSingleObject(0)) {
        ReportFailure(display, ColorOutcome::Stopped, "", "install");
        return 1;
    }
    const std::optional<NarrowText> written =
        WriteNewProfile(layers.files, folders, ProfileBaseName(monitor, layers.wait.GetLocalTime()), profile);
    if (!written) {
        return 1;
    }
    const NarrowText made = InFolder(layers.files, folders.profiles, NameOf(*written, layers.files.folderSeparators));
    NarrowText installed;
    outcome = colorManagement->InstallColorProfileW(*written, installed, reason);
    // The staged copy has done its work, as has a copy of bytes the system knew already.
    if (*written != made || (outcome == ColorOutcome::Done && installed != made)) {
        layers.files.DeleteFileW(*written, INVALID_HANDLE_VALUE);
    }
    if (outcome != ColorOutcome::Done) {
        if (*written == made) {
            TakeBack(layers.files, *colorManagement, made);
        }
        ReportFailure(display, outcome, reason, "install");
        return 1;
    }
    if (installed != made) {
        std::fprintf(stderr,
                     "kelvara: the system has this very profile already, as %s: that one is made the default; "
                     "/UNINSTALL leaves %s\n",
                     Shown(installed).c_str(), IsKelvaraProfile(installed) ? "it to the last monitor that uses it" : "it be");
    }
    const std::vector<NarrowText> earlier = KelvarasProfiles(*colorManagement, colorName);
    outcome = mode == AdvancedColor::off
                  ? colorManagement->AssociateColorProfileWithDeviceW(colorName, installed, reason)
                  : colorManagement->ColorProfileAddDisplayAssociation(colorName, installed, mode, reason);
    if (outcome != ColorOutcome::Done) {
        if (installed == made) {
            TakeBack(layers.files, *colorManagement, made);
        }
        ReportFailure(display, outcome, reason, "install");
        return 1;
    }
    PrintOutcome("Installed profile: %s \r\n", Shown(installed).c_str());
    TakeBackReplaced(layers.files, *colorManagement, folders, earlier, installed);
    if (LoadsRamp(display, mode)) {
        ReportSet(screen, ramp);
    }
    display.SetStoredProfile(monitor, profile);
    PrintReport(" END \r\n");
    return 0;
}

int UninstallProfile(const PlatformLayers& layers, const CommandLine& commandLine)
{
    if (!TakeStopRequests(layers.wait)) {
        return 1;
    }
    const DisplayCalls& display = StartDisplay(layers.displays);
    const ColorManagementCalls* colorManagement = ColorManagementOf(display, layers.colorManagement);
    if (!display.can.loadsDefaultProfile || colorManagement == nullptr) {
        PrintOutcome("No profile of Kelvara's is installed for this monitor!\r\n");
        std::fprintf(stderr, "kelvara: %s\n", kNoLoaderOnDisplay);
        return 1;
    }
    const std::optional<MonitorInfo> chosen = MonitorOfRun(display, commandLine);
    if (!chosen) {
        return 1;
    }
    const NarrowText& monitor = chosen->name;
    const ScreenContext screen(display, DeviceNameOf(*chosen));
    const NarrowText colorName = ColorManagementName(screen, monitor);
    const AdvancedColor mode = ModeOf(screen);
    std::vector<NarrowText> associated;
    std::string reason;
    ColorOutcome outcome = colorManagement->EnumColorProfilesW(colorName, associated, reason);
    if (outcome != ColorOutcome::Done) {
        ReportFailure(display, outcome, reason, "uninstall");
        return 1;
    }
    std::erase_if(associated, [](const NarrowText& file) { return !IsKelvaraProfile(file); });
    if (associated.empty()) {
        PrintOutcome("No profile of Kelvara's is installed for this monitor!\r\n");
        return 1;
    }
    std::vector<std::vector<unsigned char>> uninstalled;
    for (const NarrowText& profileFile : associated) {
        // Read first: the file may be gone once it is uninstalled.
        std::vector<unsigned char> bytes;
        ReadWholeFile(layers.files, profileFile, bytes);
        outcome = mode == AdvancedColor::off
                      ? colorManagement->DisassociateColorProfileFromDeviceW(colorName, profileFile, reason)
                      : colorManagement->ColorProfileRemoveDisplayAssociation(colorName, profileFile, mode, reason);
        if (outcome != ColorOutcome::Done) {
            ReportFailure(display, outcome, reason, "uninstall");
            return 1;
        }
        PrintOutcome("Uninstalled profile: %s \r\n", Shown(profileFile).c_str());
        uninstalled.push_back(std::move(bytes));
        if (!colorManagement->ProfileInUse(profileFile)) {
            TakeBack(layers.files, *colorManagement, profileFile);
        }
    }
    const Platform platform{display, layers.files, layers.wait, layers.profiles, colorManagement};
    if (LoadsRamp(display, mode)) {
        ReportSet(screen, CurvesOfDefault(platform, colorName));
    }
    ForgetStoredProfile(screen, monitor, uninstalled);
    PrintReport(" END \r\n");
    return 0;
}

}  // namespace kelvara
