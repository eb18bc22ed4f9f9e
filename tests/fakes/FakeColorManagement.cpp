#include "fakes/FakeColorManagement.h"

#include <algorithm>
#include <filesystem>

namespace kelvara::fake {

namespace {

ColorOutcome Answer(ColorOutcome answer, std::string& reason)
{
    if (answer != ColorOutcome::Done) {
        reason = ColorManagement().reason;
    }
    return answer;
}

bool FakeDefaultProfileFile(const NarrowText& monitorName, NarrowText& fileName)
{
    const auto found = ColorManagement().associations.find(monitorName);
    if (found == ColorManagement().associations.end() || found->second.empty()) {
        return false;
    }
    fileName = found->second.front();
    return true;
}

ColorOutcome FakeGetProfileFolders(const NarrowText& monitorName, ProfileFolders& folders, std::string& reason)
{
    ColorManagement().askedMonitors.push_back(monitorName);
    folders = {ColorManagement().profiles, ColorManagement().staging};
    return Answer(ColorManagement().foldersAnswer, reason);
}

// A staged file is copied in as Windows' InstallColorProfileW does, never over another.
ColorOutcome FakeInstallColorProfileW(const NarrowText& writtenFile, NarrowText& installedFile, std::string& reason)
{
    ColorManagement().installed.push_back(writtenFile);
    if (ColorManagement().installAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().installAnswer, reason);
    }
    if (ColorManagement().staging.empty()) {
        installedFile = ColorManagement().knownAs.value_or(writtenFile);
        return ColorOutcome::Done;
    }
    const std::filesystem::path target =
        std::filesystem::path(ColorManagement().profiles) / std::filesystem::path(writtenFile).filename();
    std::error_code error;
    if (!std::filesystem::copy_file(writtenFile, target, error)) {
        reason = "the copy failed: " + error.message();
        return ColorOutcome::Refused;
    }
    installedFile = target.string();
    return ColorOutcome::Done;
}

ColorOutcome FakeAssociate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    ColorManagement().askedMonitors.push_back(monitorName);
    if (ColorManagement().associateAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().associateAnswer, reason);
    }
    std::vector<NarrowText>& list = ColorManagement().associations[monitorName];
    list.insert(list.begin(), profileFile);
    return ColorOutcome::Done;
}

ColorOutcome FakeEnumColorProfilesW(const NarrowText& monitorName, std::vector<NarrowText>& profileFiles,
                                    std::string& reason)
{
    ColorManagement().askedMonitors.push_back(monitorName);
    if (ColorManagement().enumAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().enumAnswer, reason);
    }
    profileFiles = ColorManagement().associations[monitorName];
    for (const auto& [key, list] : ColorManagement().modeAssociations) {
        if (key.first == monitorName) {
            profileFiles.insert(profileFiles.end(), list.begin(), list.end());
        }
    }
    return ColorOutcome::Done;
}

ColorOutcome FakeDisassociate(const NarrowText& monitorName, const NarrowText& profileFile, std::string& reason)
{
    ColorManagement().askedMonitors.push_back(monitorName);
    if (ColorManagement().disassociateAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().disassociateAnswer, reason);
    }
    std::erase(ColorManagement().associations[monitorName], profileFile);
    return ColorOutcome::Done;
}

bool FakeProfileInUse(const NarrowText& profileFile)
{
    const auto holds = [&](const auto& entry) { return std::ranges::count(entry.second, profileFile) > 0; };
    return std::ranges::any_of(ColorManagement().associations, holds) ||
           std::ranges::any_of(ColorManagement().modeAssociations, holds);
}

std::string ModeCall(const char* what, const NarrowText& monitorName, const NarrowText& profileFile,
                     AdvancedColor mode)
{
    const char* modeName = mode == AdvancedColor::hdr ? "hdr" : mode == AdvancedColor::wcg ? "wcg" : "off";
    return std::string(what) + " " + monitorName + " " + std::filesystem::path(profileFile).filename().string() +
           " " + modeName;
}

ColorOutcome FakeAddDisplayAssociation(const NarrowText& monitorName, const NarrowText& profileFile,
                                       AdvancedColor mode, std::string& reason)
{
    ColorManagement().modeCalls.push_back(ModeCall("add", monitorName, profileFile, mode));
    if (ColorManagement().modeAssociateAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().modeAssociateAnswer, reason);
    }
    std::vector<NarrowText>& list = ColorManagement().modeAssociations[{monitorName, mode}];
    list.insert(list.begin(), profileFile);
    return ColorOutcome::Done;
}

ColorOutcome FakeRemoveDisplayAssociation(const NarrowText& monitorName, const NarrowText& profileFile,
                                          AdvancedColor mode, std::string& reason)
{
    ColorManagement().modeCalls.push_back(ModeCall("remove", monitorName, profileFile, mode));
    if (ColorManagement().modeRemoveAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().modeRemoveAnswer, reason);
    }
    std::erase(ColorManagement().modeAssociations[{monitorName, mode}], profileFile);
    return ColorOutcome::Done;
}

ColorOutcome FakeUninstall(const NarrowText& profileFile, std::string& reason)
{
    ColorManagement().uninstalled.push_back(profileFile);
    if (ColorManagement().uninstallAnswer != ColorOutcome::Done) {
        return Answer(ColorManagement().uninstallAnswer, reason);
    }
    std::filesystem::remove(profileFile);
    return ColorOutcome::Done;
}

}  // namespace

FakeColorManagement& ColorManagement()
{
    static FakeColorManagement colorManagement;
    return colorManagement;
}

const ColorManagementCalls fakeColorManagementCalls = {
    .DefaultProfileFile = FakeDefaultProfileFile,
    .GetProfileFolders = FakeGetProfileFolders,
    .InstallColorProfileW = FakeInstallColorProfileW,
    .AssociateColorProfileWithDeviceW = FakeAssociate,
    .EnumColorProfilesW = FakeEnumColorProfilesW,
    .DisassociateColorProfileFromDeviceW = FakeDisassociate,
    .ProfileInUse = FakeProfileInUse,
    .UninstallColorProfileW = FakeUninstall,
    .ColorProfileAddDisplayAssociation = FakeAddDisplayAssociation,
    .ColorProfileRemoveDisplayAssociation = FakeRemoveDisplayAssociation,
};

}  // namespace kelvara::fake
