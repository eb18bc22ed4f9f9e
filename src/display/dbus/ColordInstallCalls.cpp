// The tool's side of an install into colord: the user's profile folder, and
// the calls of ColordInstall.cpp in the D-Bus module, which is loaded by the
// runs that install or uninstall alone.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "display/dbus/BusModule.h"
#include "display/dbus/ColordProfile.h"

namespace kelvara {

namespace {

// The module's entry of that name; null, with the reason, when it cannot be had.
template <typename Entry>
Entry ModuleEntry(const char* name, std::string& reason)
{
    std::string error;
    const auto entry = reinterpret_cast<Entry>(BusModuleSymbol(name, error));
    if (entry == nullptr) {
        reason = "colord cannot be asked: " + error;
    }
    return entry;
}

// Where colord's loaders (gnome-settings-daemon, mutter) take the user's
// profiles from: $XDG_DATA_HOME/icc, by default ~/.local/share/icc.
std::optional<std::string> UserProfileFolder(std::string& reason)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        return std::string(dataHome) + "/icc";
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') {
        reason = "neither XDG_DATA_HOME nor HOME names the folder of your profiles";
        return std::nullopt;
    }
    return std::string(home) + "/.local/share/icc";
}

// Makes the folders of `path` that are missing, for the user alone, as the
// XDG base directories are made.
bool MakeFolders(const std::string& path, std::string& reason)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = folder + ": cannot be made: " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat made;
    if (stat(path.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
        reason = path + ": is no folder";
        return false;
    }
    return true;
}

// Asked first whether colord has a device for the output at all: no folder
// is made for a profile that nothing would load.
ColorOutcome ColordGetProfileFolders(const NarrowText& monitorName, ProfileFolders& folders, std::string& reason)
{
    using FindDevice = ColorOutcome (*)(const NarrowText&, std::string&);
    const auto findDevice = ModuleEntry<FindDevice>("kelvaraColordFindDevice", reason);
    if (findDevice == nullptr) {
        return ColorOutcome::Refused;
    }
    if (const ColorOutcome found = findDevice(monitorName, reason); found != ColorOutcome::Done) {
        return found;
    }
    const std::optional<std::string> folder = UserProfileFolder(reason);
    if (!folder || !MakeFolders(*folder, reason)) {
        return ColorOutcome::Refused;
    }
    folders = {*folder, ""};
    return ColorOutcome::Done;
}

ColorOutcome ColordInstallColorProfileW(const NarrowText& writtenFile, NarrowText& installedFile, std::string& reason)
{
    using Register = ColorOutcome (*)(const NarrowText&, NarrowText&, std::string&);
    const auto entry = ModuleEntry<Register>("kelvaraColordRegister", reason);
    return entry == nullptr ? ColorOutcome::Refused : entry(writtenFile, installedFile, reason);
}

ColorOutcome ColordAssociate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    using Associate = ColorOutcome (*)(const NarrowText&, const NarrowText&, std::string&);
    const auto entry = ModuleEntry<Associate>("kelvaraColordAssociate", reason);
    return entry == nullptr ? ColorOutcome::Refused : entry(monitorName, profileFile, reason);
}

ColorOutcome ColordEnumColorProfilesW(const NarrowText& monitorName, std::vector<NarrowText>& profileFiles,
                                      std::string& reason)
{
    using Profiles = ColorOutcome (*)(const NarrowText&, std::vector<NarrowText>&, std::string&);
    const auto entry = ModuleEntry<Profiles>("kelvaraColordProfiles", reason);
    return entry == nullptr ? ColorOutcome::Refused : entry(monitorName, profileFiles, reason);
}

ColorOutcome ColordDisassociate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    using Disassociate = ColorOutcome (*)(const NarrowText&, const NarrowText&, std::string&);
    const auto entry = ModuleEntry<Disassociate>("kelvaraColordDisassociate", reason);
    return entry == nullptr ? ColorOutcome::Refused : entry(monitorName, profileFile, reason);
}

bool ColordProfileInUse(const NarrowText& profileFile)
{
    using InUse = bool (*)(const NarrowText&);
    std::string reason;
    const auto entry = ModuleEntry<InUse>("kelvaraColordInUse", reason);
    return entry == nullptr || entry(profileFile);
}

ColorOutcome ColordUninstallColorProfileW(const NarrowText& profileFile, std::string& reason)
{
    using Remove = ColorOutcome (*)(const NarrowText&, std::string&);
    const auto entry = ModuleEntry<Remove>("kelvaraColordRemove", reason);
    return entry == nullptr ? ColorOutcome::Refused : entry(profileFile, reason);
}

}  // namespace

const ColorManagementCalls colordColorManagement = {
    .DefaultProfileFile = ColordProfileFile,
    .GetProfileFolders = ColordGetProfileFolders,
    .InstallColorProfileW = ColordInstallColorProfileW,
    .AssociateColorProfileWithDeviceW = ColordAssociate,
    .EnumColorProfilesW = ColordEnumColorProfilesW,
    .DisassociateColorProfileFromDeviceW = ColordDisassociate,
    .ProfileInUse = ColordProfileInUse,
    .UninstallColorProfileW = ColordUninstallColorProfileW,
};

}  // namespace kelvara
