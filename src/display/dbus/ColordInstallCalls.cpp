// An install into colord as the core asks it: the user's profile folder,
// and the calls of ColordInstall.cpp, which load libsystemd; only the runs
// that install or uninstall make them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "display/dbus/ColordInstall.h"
#include "display/dbus/ColordProfile.h"

namespace kelvara {

namespace {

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
    if (const ColorOutcome found = ColordFindDevice(monitorName, reason); found != ColorOutcome::Done) {
        return found;
    }
    const std::optional<std::string> folder = UserProfileFolder(reason);
    if (!folder || !MakeFolders(*folder, reason)) {
        return ColorOutcome::Refused;
    }
    folders = {*folder, ""};
    return ColorOutcome::Done;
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
