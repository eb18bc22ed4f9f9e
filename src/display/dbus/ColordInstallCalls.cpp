// The tool's side of an install into colord: the user's profile folder, and
// the calls of ColordInstall.cpp in the D-Bus module, which is loaded by the
// runs that install or uninstall alone.
#include <optional>
#include <string>
#include <vector>

#include "display/dbus/BusModule.h"
#include "display/dbus/ColordProfile.h"
#include "display/posix/UserProfileFolder.h"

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
    const std::optional<std::string> folder = MadeUserProfileFolder(reason);
    if (!folder) {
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
