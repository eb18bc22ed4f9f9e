// An install into colord as the core asks it: the user's profile folder,
// and the calls of ColordInstall.cpp, which load libsystemd; only the runs
// that install or uninstall make them.
#include <optional>
#include <string>

#include "display/dbus/ColordInstall.h"
#include "display/dbus/ColordProfile.h"
#include "display/posix/UserProfileFolder.h"

namespace kelvara {

namespace {

// Asked first whether colord has a device for the output at all: no folder
// is made for a profile that nothing would load.
ColorOutcome ColordGetProfileFolders(const NarrowText& monitorName, ProfileFolders& folders, std::string& reason)
{
    if (const ColorOutcome found = ColordFindDevice(monitorName, reason); found != ColorOutcome::Done) {
        return found;
    }
    const std::optional<std::string> folder = MadeUserProfileFolder(reason);
    if (!folder) {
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
