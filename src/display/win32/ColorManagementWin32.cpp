// Windows' colour management (mscms): the profiles of the colour folder and
// their association with a monitor, whose default Windows' calibration loader
// applies at sign-in. A monitor is named to mscms by the DeviceID of its
// display device's monitor; the core names it by the display device
// (\\.\DISPLAY1).
#include <windows.h>
#include <icm.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "common/NarrowTextWin32.h"
#include "common/ShownText.h"
#include "display/win32/ColorManagementWin32.h"
#include "display/win32/DisplayAssociationWin32.h"
#include "display/win32/ModeProfileWin32.h"

namespace kelvara {

namespace {

// CLASS_MONITOR, 'mntr', the ICC class of a display profile; <icm.h> spells
// it as a multi-character constant.
constexpr DWORD kMonitorClass = 0x6D6E7472;

// The per-user calls, which Windows has from Vista on. Wine 8 exports them
// as stubs that end the process when called (measured): under Wine (ntdll's
// wine_get_version) they are not made.
struct PerUserCalls {
    decltype(&::WcsAssociateColorProfileWithDevice) associate = nullptr;
    decltype(&::WcsDisassociateColorProfileFromDevice) disassociate = nullptr;
    decltype(&::WcsSetUsePerUserProfiles) usePerUser = nullptr;
    decltype(&::WcsGetDefaultColorProfileSize) defaultSize = nullptr;
    decltype(&::WcsGetDefaultColorProfile) defaultProfile = nullptr;
    decltype(&::WcsEnumColorProfilesSize) enumSize = nullptr;
    decltype(&::WcsEnumColorProfiles) enumProfiles = nullptr;
    bool underWine = false;

    bool there() const
    {
        return associate != nullptr && disassociate != nullptr && usePerUser != nullptr && defaultSize != nullptr &&
               defaultProfile != nullptr && enumSize != nullptr && enumProfiles != nullptr;
    }
};

template <typename Call>
void Find(HMODULE module, const char* name, Call& call)
{
    call = reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const PerUserCalls& PerUser()
{
    static const PerUserCalls calls = [] {
        PerUserCalls found;
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        found.underWine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
        const HMODULE mscms = ::GetModuleHandleW(L"mscms.dll");
        if (found.underWine || mscms == nullptr) {
            return found;
        }
        Find(mscms, "WcsAssociateColorProfileWithDevice", found.associate);
        Find(mscms, "WcsDisassociateColorProfileFromDevice", found.disassociate);
        Find(mscms, "WcsSetUsePerUserProfiles", found.usePerUser);
        Find(mscms, "WcsGetDefaultColorProfileSize", found.defaultSize);
        Find(mscms, "WcsGetDefaultColorProfile", found.defaultProfile);
        Find(mscms, "WcsEnumColorProfilesSize", found.enumSize);
        Find(mscms, "WcsEnumColorProfiles", found.enumProfiles);
        return found;
    }();
    return calls;
}

std::string Narrow(const std::wstring& wide)
{
    return ToNarrowText(std::u16string(wide.begin(), wide.end())).value_or("?");
}

std::string WithError(const std::string& what, DWORD error)
{
    return what + " (error " + std::to_string(error) + ")";
}

std::optional<std::wstring> ColorDirectory()
{
    WCHAR folder[MAX_PATH];
    DWORD size = sizeof folder;
    if (!::GetColorDirectoryW(nullptr, folder, &size)) {
        return std::nullopt;
    }
    return std::wstring(folder, wcsnlen(folder, MAX_PATH));
}

// mscms takes a profile by its name in the colour folder.
std::wstring NameInColorFolder(const std::wstring& file)
{
    const std::size_t last = file.find_last_of(L"\\/");
    return last == std::wstring::npos ? file : file.substr(last + 1);
}

// A list of names, each ended by a zero and the list by one more.
void AddNames(const std::vector<WCHAR>& list, std::vector<std::wstring>& names)
{
    for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
        const std::wstring name(&list[at], wcsnlen(&list[at], list.size() - at));
        names.push_back(NameInColorFolder(name));
        at += name.size() + 1;
    }
}

ENUMTYPEW MonitorRecord(const std::wstring& deviceId)
{
    ENUMTYPEW record{};
    record.dwSize = sizeof record;
    record.dwVersion = ENUM_TYPE_VERSION;
    record.dwFields = ET_DEVICENAME;
    record.pDeviceName = deviceId.c_str();
    return record;
}

// Wine's EnumColorProfilesW ignores the association; its
// AssociateColorProfileWithDeviceW records one, for every device, as a
// value named by the profile under this key (measured).
void AddWineAssociations(std::vector<std::wstring>& names)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\mntr", 0,
                        KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[MAX_PATH];
        DWORD length = MAX_PATH;
        if (::RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    ::RegCloseKey(key);
}

// The names of the profiles associated with the monitor, for the machine
// and, where Windows keeps one, the user's own list.
std::vector<std::wstring> AssociatedNames(const std::wstring& deviceId)
{
    std::vector<std::wstring> names;
    ENUMTYPEW record = MonitorRecord(deviceId);
    DWORD size = 0;
    DWORD count = 0;
    ::EnumColorProfilesW(nullptr, &record, nullptr, &size, &count);
    if (size > 0) {
        std::vector<WCHAR> list(size / sizeof(WCHAR) + 1, L'\0');
        if (::EnumColorProfilesW(nullptr, &record, reinterpret_cast<BYTE*>(list.data()), &size, &count)) {
            AddNames(list, names);
        }
    }
    const PerUserCalls& perUser = PerUser();
    if (perUser.there() &&
        perUser.enumSize(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, &record, &size) && size > 0) {
        std::vector<WCHAR> list(size / sizeof(WCHAR) + 1, L'\0');
        if (perUser.enumProfiles(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, &record,
                                 reinterpret_cast<BYTE*>(list.data()), size, &count)) {
            AddNames(list, names);
        }
    }
    if (perUser.underWine) {
        AddWineAssociations(names);
    }
    return names;
}

// The profile Windows uses for the display device in its colour mode, where
// it keeps one per mode: in Advanced Color the older lists need not hold it.
void AddModeDefault(const NarrowText& deviceName, std::vector<std::wstring>& names)
{
    const std::optional<std::wstring> device = ToWideText(deviceName);
    std::u16string name;
    if (device && Win32ModeProfile(*device, name) == ModeProfile::named) {
        names.push_back(NameInColorFolder(std::wstring(name.begin(), name.end())));
    }
}

bool SameName(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The device of a monitor, or why there is none.
std::optional<std::wstring> DeviceOrReason(const NarrowText& monitorName, std::string& reason)
{
    std::optional<std::wstring> deviceId = MonitorDeviceId(monitorName);
    if (!deviceId) {
        reason = monitorName + ": Windows lists no monitor on this display device";
    }
    return deviceId;
}

bool Win32DefaultProfileFile(const NarrowText& monitorName, NarrowText& fileName)
{
    const PerUserCalls& perUser = PerUser();
    const std::optional<std::wstring> deviceId = MonitorDeviceId(monitorName);
    const std::optional<std::wstring> folder = ColorDirectory();
    DWORD size = 0;
    if (!perUser.there() || !deviceId || !folder ||
        !perUser.defaultSize(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, deviceId->c_str(), CPT_ICC, CPST_NONE, 0,
                             &size) ||
        size == 0) {
        return false;
    }
    std::vector<WCHAR> name(size / sizeof(WCHAR) + 1, L'\0');
    if (!perUser.defaultProfile(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, deviceId->c_str(), CPT_ICC, CPST_NONE, 0,
                                size, name.data()) ||
        name[0] == L'\0') {
        return false;
    }
    fileName = Narrow(*folder + L"\\" + NameInColorFolder(name.data()));
    return true;
}

// The colour folder is the system's: a profile is written to the user's
// temporary folder, from which InstallColorProfileW copies it in.
ColorOutcome Win32GetProfileFolders(const NarrowText& monitorName, ProfileFolders& folders, std::string& reason)
{
    if (!DeviceOrReason(monitorName, reason)) {
        return ColorOutcome::Refused;
    }
    const std::optional<std::wstring> folder = ColorDirectory();
    WCHAR temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    if (!folder || length == 0 || length > MAX_PATH) {
        reason = WithError("Windows gives no colour folder or temporary folder", ::GetLastError());
        return ColorOutcome::Refused;
    }
    const std::optional<NarrowText> profiles = ToNarrowText(std::u16string(folder->begin(), folder->end()));
    const std::optional<NarrowText> staging = ToNarrowText(std::u16string(temporary, temporary + length));
    if (!profiles || !staging) {
        reason = "the colour folder or the temporary folder cannot be written in the code page of this system";
        return ColorOutcome::Refused;
    }
    folders = {*profiles, *staging};
    return ColorOutcome::Done;
}

// Wine's copy refuses a name that is taken (ERROR_FILE_EXISTS, measured);
// the core has chosen one that is not.
ColorOutcome Win32InstallColorProfileW(const NarrowText& writtenFile, NarrowText& installedFile, std::string& reason)
{
    const std::optional<std::wstring> written = ToWideText(writtenFile);
    const std::optional<std::wstring> folder = ColorDirectory();
    if (!written || !folder) {
        reason = "Windows gives no colour folder";
        return ColorOutcome::Refused;
    }
    if (!::InstallColorProfileW(nullptr, written->c_str())) {
        reason = WithError("Windows did not install " + writtenFile + " into its colour folder", ::GetLastError());
        return ColorOutcome::Refused;
    }
    installedFile = Narrow(*folder + L"\\" + NameInColorFolder(*written));
    return ColorOutcome::Done;
}

// Per user where Windows allows it, for the machine otherwise: each says so.
ColorOutcome Win32Associate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    const std::optional<std::wstring> deviceId = DeviceOrReason(monitorName, reason);
    const std::optional<std::wstring> file = ToWideText(profileFile);
    if (!deviceId || !file) {
        return ColorOutcome::Refused;
    }
    const std::wstring name = NameInColorFolder(*file);
    const PerUserCalls& perUser = PerUser();
    std::string perUserFailure;
    if (!perUser.there()) {
        perUserFailure = perUser.underWine ? "Wine has no per-user association (its WcsAssociateColorProfileWithDevice "
                                             "is a stub that would end the run)"
                                           : "this Windows has no per-user association (WcsAssociateColorProfileWithDevice)";
    } else if (!perUser.associate(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, name.c_str(), deviceId->c_str())) {
        perUserFailure = WithError("the association for your user alone failed", ::GetLastError());
    } else if (!perUser.usePerUser(deviceId->c_str(), kMonitorClass, TRUE)) {
        perUserFailure = WithError("Windows would not use your user's own profiles for the monitor", ::GetLastError());
        perUser.disassociate(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, name.c_str(), deviceId->c_str());
    } else {
        std::fprintf(stderr, "kelvara: %s is the default profile of %s for your user alone\n",
                     ShownText(profileFile, kShownFileNameBytes).c_str(), ShownText(monitorName, kShownNameBytes).c_str());
        return ColorOutcome::Done;
    }
    if (!::AssociateColorProfileWithDeviceW(nullptr, name.c_str(), deviceId->c_str())) {
        reason = perUserFailure + WithError(", and the association for the whole machine failed as well, which needs "
                                            "administrator rights",
                                            ::GetLastError());
        return ColorOutcome::Refused;
    }
    std::fprintf(stderr, "kelvara: %s: %s is the default profile of %s for every user of the machine\n",
                 perUserFailure.c_str(), ShownText(profileFile, kShownFileNameBytes).c_str(),
                 ShownText(monitorName, kShownNameBytes).c_str());
    return ColorOutcome::Done;
}

ColorOutcome Win32EnumColorProfilesW(const NarrowText& monitorName, std::vector<NarrowText>& profileFiles,
                                     std::string& reason)
{
    const std::optional<std::wstring> deviceId = DeviceOrReason(monitorName, reason);
    const std::optional<std::wstring> folder = ColorDirectory();
    if (!deviceId || !folder) {
        reason = deviceId ? "Windows gives no colour folder" : reason;
        return ColorOutcome::Refused;
    }
    std::vector<std::wstring> names = AssociatedNames(*deviceId);
    AddModeDefault(monitorName, names);
    for (const std::wstring& name : names) {
        const NarrowText file = Narrow(*folder + L"\\" + name);
        if (std::find(profileFiles.begin(), profileFiles.end(), file) == profileFiles.end()) {
            profileFiles.push_back(file);
        }
    }
    return ColorOutcome::Done;
}

// The scope of the association is not known: both are ended.
ColorOutcome Win32Disassociate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    const std::optional<std::wstring> deviceId = DeviceOrReason(monitorName, reason);
    const std::optional<std::wstring> file = ToWideText(profileFile);
    if (!deviceId || !file) {
        return ColorOutcome::Refused;
    }
    const std::wstring name = NameInColorFolder(*file);
    const PerUserCalls& perUser = PerUser();
    const bool endedForUser =
        perUser.there() && perUser.disassociate(WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER, name.c_str(),
                                                deviceId->c_str());
    const bool endedForMachine = ::DisassociateColorProfileFromDeviceW(nullptr, name.c_str(), deviceId->c_str());
    if (!endedForUser && !endedForMachine) {
        reason = WithError("Windows did not end the association of " + profileFile + " with " + monitorName,
                           ::GetLastError());
        return ColorOutcome::Refused;
    }
    return ColorOutcome::Done;
}

bool Win32ProfileInUse(const NarrowText& profileFile)
{
    const std::optional<std::wstring> file = ToWideText(profileFile);
    if (!file) {
        return true;
    }
    const std::wstring name = NameInColorFolder(*file);
    DISPLAY_DEVICEW adapter{};
    adapter.cb = sizeof adapter;
    for (DWORD i = 0; ::EnumDisplayDevicesW(nullptr, i, &adapter, 0); ++i) {
        const NarrowText deviceName = Narrow(std::wstring(adapter.DeviceName, wcsnlen(adapter.DeviceName, 32)));
        const std::optional<std::wstring> deviceId = MonitorDeviceId(deviceName);
        if (!deviceId) {
            continue;
        }
        std::vector<std::wstring> names = AssociatedNames(*deviceId);
        AddModeDefault(deviceName, names);
        for (const std::wstring& associated : names) {
            if (SameName(associated, name)) {
                return true;
            }
        }
    }
    return false;
}

// Wine's call takes the name as a path: the whole path is given.
ColorOutcome Win32UninstallColorProfileW(const NarrowText& profileFile, std::string& reason)
{
    const std::optional<std::wstring> file = ToWideText(profileFile);
    if (!file || !::UninstallColorProfileW(nullptr, file->c_str(), TRUE)) {
        reason = WithError("Windows did not uninstall " + profileFile, ::GetLastError());
        return ColorOutcome::Refused;
    }
    return ColorOutcome::Done;
}

const char* ModeName(AdvancedColor mode)
{
    return mode == AdvancedColor::hdr ? "HDR" : "SDR with automatic colour management";
}

// The display device's name and the profile's name in the colour folder, as
// the display association calls take them; false, with the reason, when
// either cannot be given to Windows.
bool DisplayAssociationNames(const NarrowText& monitorName, const NarrowText& profileFile, std::wstring& device,
                             std::wstring& name, std::string& reason)
{
    const std::optional<std::wstring> wideDevice = ToWideText(monitorName);
    const std::optional<std::wstring> file = ToWideText(profileFile);
    if (!wideDevice || !file) {
        reason = "the monitor's or the profile's name cannot be given to Windows";
        return false;
    }
    device = *wideDevice;
    name = NameInColorFolder(*file);
    return true;
}

// For the user alone, as Windows allows it in Advanced Color; the user's own
// associations are switched on for the monitor, as for the older lists.
ColorOutcome Win32AddDisplayAssociation(const NarrowText& monitorName, const NarrowText& profileFile,
                                        AdvancedColor mode, std::string& reason)
{
    std::wstring device;
    std::wstring name;
    if (!DisplayAssociationNames(monitorName, profileFile, device, name, reason) ||
        AddDisplayAssociation(device, name, mode, reason) != ColorOutcome::Done) {
        return ColorOutcome::Refused;
    }
    const PerUserCalls& perUser = PerUser();
    const std::optional<std::wstring> deviceId = MonitorDeviceId(monitorName);
    if (perUser.there() && deviceId && !perUser.usePerUser(deviceId->c_str(), kMonitorClass, TRUE)) {
        reason = WithError("Windows would not use your user's own profiles for the monitor", ::GetLastError());
        std::string ignored;
        RemoveDisplayAssociation(device, name, mode, ignored);
        return ColorOutcome::Refused;
    }
    std::fprintf(stderr, "kelvara: %s is the default profile of %s in %s, for your user alone\n",
                 ShownText(profileFile, kShownFileNameBytes).c_str(), ShownText(monitorName, kShownNameBytes).c_str(),
                 ModeName(mode));
    return ColorOutcome::Done;
}

// A profile of Kelvara's that was associated while the display was in SDR
// is in the older lists: where the mode's list does not end it, those do.
ColorOutcome Win32RemoveDisplayAssociation(const NarrowText& monitorName, const NarrowText& profileFile,
                                           AdvancedColor mode, std::string& reason)
{
    std::wstring device;
    std::wstring name;
    if (!DisplayAssociationNames(monitorName, profileFile, device, name, reason)) {
        return ColorOutcome::Refused;
    }
    if (RemoveDisplayAssociation(device, name, mode, reason) == ColorOutcome::Done) {
        return ColorOutcome::Done;
    }
    std::string olderReason;
    if (mscmsDisplayAssociationCalls.FindColorProfileRemoveDisplayAssociation() != nullptr &&
        Win32Disassociate(monitorName, profileFile, olderReason) == ColorOutcome::Done) {
        return ColorOutcome::Done;
    }
    return ColorOutcome::Refused;
}

}  // namespace

std::optional<std::wstring> MonitorDeviceId(const NarrowText& deviceName)
{
    const std::optional<std::wstring> adapter = ToWideText(deviceName);
    if (!adapter) {
        return std::nullopt;
    }
    DISPLAY_DEVICEW monitor{};
    monitor.cb = sizeof monitor;
    for (DWORD i = 0; ::EnumDisplayDevicesW(adapter->c_str(), i, &monitor, 0); ++i) {
        if (monitor.StateFlags & DISPLAY_DEVICE_ACTIVE) {
            return std::wstring(monitor.DeviceID, wcsnlen(monitor.DeviceID, std::size(monitor.DeviceID)));
        }
    }
    return std::nullopt;
}

const ColorManagementCalls win32ColorManagement = {
    .DefaultProfileFile = Win32DefaultProfileFile,
    .GetProfileFolders = Win32GetProfileFolders,
    .InstallColorProfileW = Win32InstallColorProfileW,
    .AssociateColorProfileWithDeviceW = Win32Associate,
    .EnumColorProfilesW = Win32EnumColorProfilesW,
    .DisassociateColorProfileFromDeviceW = Win32Disassociate,
    .ProfileInUse = Win32ProfileInUse,
    .UninstallColorProfileW = Win32UninstallColorProfileW,
    .ColorProfileAddDisplayAssociation = Win32AddDisplayAssociation,
    .ColorProfileRemoveDisplayAssociation = Win32RemoveDisplayAssociation,
};

}  // namespace kelvara
