// KWin as the system's colour management of a Plasma session: the profile
// assigned to an output is the one KWin loads, at once and at every
// sign-in, wake and hotplug. KWin keeps one profile an output and reads it
// from its file, so that installing one is assigning its path; what the
// output had comes back when the assignment ends (OutputProfilePlasma.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayCalls.h"
#include "display/plasma/DisplayCallsPlasma.h"
#include "display/plasma/KwinConnection.h"
#include "display/plasma/OutputProfilePlasma.h"
#include "display/posix/UserProfileFolder.h"

namespace kelvara {

namespace {

ColorOutcome OutcomeOf(PlasmaOutcome outcome)
{
    switch (outcome) {
    case PlasmaOutcome::done:
        return ColorOutcome::Done;
    case PlasmaOutcome::noLoader:
        return ColorOutcome::NoLoader;
    case PlasmaOutcome::refused:
        return ColorOutcome::Refused;
    case PlasmaOutcome::stopped:
        return ColorOutcome::Stopped;
    }
    return ColorOutcome::Refused;
}

// The profile KWin applies to the output: none while it takes the output's
// colours from another source (Plasma 6.1 on).
bool PlasmaDefaultProfileFile(const NarrowText& output, NarrowText& fileName)
{
    PlasmaProfileSetting setting;
    std::string reason;
    if (GetPlasmaOutputProfile(output, setting, reason) != PlasmaOutcome::done || setting.profilePath.empty() ||
        setting.source.value_or(plasma::ColorProfileSource::icc) != plasma::ColorProfileSource::icc) {
        return false;
    }
    fileName = setting.profilePath;
    return true;
}

// Asked first whether KWin takes a profile at all, and tells the output's,
// which the install keeps: no folder is made for a profile nothing would load.
ColorOutcome PlasmaGetProfileFolders(const NarrowText& output, ProfileFolders& folders, std::string& reason)
{
    if (const PlasmaOutcome takes = PlasmaTakesIccProfiles(reason); takes != PlasmaOutcome::done) {
        return OutcomeOf(takes);
    }
    PlasmaProfileSetting setting;
    if (const PlasmaOutcome got = GetPlasmaOutputProfile(output, setting, reason); got != PlasmaOutcome::done) {
        return OutcomeOf(got);
    }
    const std::optional<std::string> folder = MadeUserProfileFolder(reason);
    if (!folder) {
        return ColorOutcome::Refused;
    }
    folders = {*folder, ""};
    return ColorOutcome::Done;
}

// KWin keeps no list of profiles: the file is the profile.
ColorOutcome PlasmaInstallColorProfileW(const NarrowText& writtenFile, NarrowText& installedFile, std::string&)
{
    installedFile = writtenFile;
    return ColorOutcome::Done;
}

ColorOutcome PlasmaAssociate(const NarrowText& output, const NarrowText& profileFile, std::string& reason)
{
    return OutcomeOf(InstallPlasmaProfile(output, profileFile, reason));
}

// The one profile the output has.
ColorOutcome PlasmaEnumColorProfilesW(const NarrowText& output, std::vector<NarrowText>& profileFiles,
                                      std::string& reason)
{
    PlasmaProfileSetting setting;
    const ColorOutcome outcome = OutcomeOf(GetPlasmaOutputProfile(output, setting, reason));
    profileFiles.clear();
    if (outcome == ColorOutcome::Done && !setting.profilePath.empty()) {
        profileFiles.push_back(setting.profilePath);
    }
    return outcome;
}

ColorOutcome PlasmaDisassociate(const NarrowText& output, const NarrowText& profileFile, std::string& reason)
{
    return OutcomeOf(UninstallPlasmaProfile(output, profileFile, reason));
}

// Any output, enabled or not, that has the profile assigned; in use when
// KWin cannot say, so that no file is taken from an output.
bool PlasmaProfileInUse(const NarrowText& profileFile)
{
    std::string problem;
    plasma::KwinConnection* connection = plasma::RunConnection(problem);
    if (connection == nullptr || !connection->Roundtrip()) {
        return true;
    }
    return std::ranges::any_of(connection->Devices(), [&](const auto& device) {
        return !device->iccProfilePath || *device->iccProfilePath == profileFile;
    });
}

// Nothing of KWin's to end once no output has the profile: its file goes.
ColorOutcome PlasmaUninstallColorProfileW(const NarrowText&, std::string&) { return ColorOutcome::Done; }

}  // namespace

const ColorManagementCalls plasmaColorManagement = {
    .DefaultProfileFile = PlasmaDefaultProfileFile,
    .GetProfileFolders = PlasmaGetProfileFolders,
    .InstallColorProfileW = PlasmaInstallColorProfileW,
    .AssociateColorProfileWithDeviceW = PlasmaAssociate,
    .EnumColorProfilesW = PlasmaEnumColorProfilesW,
    .DisassociateColorProfileFromDeviceW = PlasmaDisassociate,
    .ProfileInUse = PlasmaProfileInUse,
    .UninstallColorProfileW = PlasmaUninstallColorProfileW,
};

}  // namespace kelvara
