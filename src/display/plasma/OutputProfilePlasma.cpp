#include "display/plasma/OutputProfilePlasma.h"

#include <memory>
#include <string>

#include "display/plasma/EarlierProfilePlasma.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace kelvara {

namespace plasma {

namespace {

struct RunState {
    std::unique_ptr<KwinConnection> connection;
    bool tried = false;
    std::string problem;  // why there is no connection; empty after a stop request
};

RunState& State()
{
    static RunState state;
    return state;
}

}  // namespace

KwinConnection* RunConnection(std::string& problem)
{
    RunState& state = State();
    if (!state.tried) {
        state.tried = true;
        state.connection = KwinConnection::Connect(state.problem);
    }
    KwinConnection* connection = state.connection.get();
    if (connection == nullptr) {
        problem = state.problem;
        return nullptr;
    }
    if (!connection->Usable()) {
        problem = connection->Problem();
        return nullptr;
    }
    return connection;
}

}  // namespace plasma

namespace {

using plasma::Applied;
using plasma::ColorProfileSource;
using plasma::KwinConnection;
using plasma::OutputDevice;
using plasma::Shown;

// What the run's connection not being there comes to.
PlasmaOutcome Unusable(const std::string& problem)
{
    return problem.empty() ? PlasmaOutcome::stopped : PlasmaOutcome::refused;
}

const char* SourceName(ColorProfileSource source)
{
    switch (source) {
    case ColorProfileSource::sRGB:
        return "sRGB";
    case ColorProfileSource::icc:
        return "ICC";
    case ColorProfileSource::edid:
        return "EDID";
    }
    return "?";
}

// The device named `output` after a round trip, so that a device plugged in
// or out since the last one counts; null, with the reason, when there is none.
PlasmaOutcome FreshDevice(KwinConnection& connection, const NarrowText& output, const OutputDevice*& device,
                          std::string& reason)
{
    if (!connection.Roundtrip()) {
        reason = connection.Problem();
        return Unusable(reason);
    }
    device = connection.DeviceNamed(output);
    if (device == nullptr) {
        reason = "KWin has no output '" + Shown(output) + "'";
        return PlasmaOutcome::refused;
    }
    return PlasmaOutcome::done;
}

// The published protocol's ICC profile request came with this version.
bool ManagerTakesProfiles(const KwinConnection& connection)
{
    return connection.ManagementVersion() >= KDE_OUTPUT_CONFIGURATION_V2_SET_ICC_PROFILE_PATH_SINCE_VERSION;
}

}  // namespace

PlasmaOutcome PlasmaTakesIccProfiles(std::string& reason)
{
    const KwinConnection* connection = plasma::RunConnection(reason);
    if (connection == nullptr) {
        return Unusable(reason);
    }
    if (connection->ManagementVersion() == 0) {
        reason = "the Wayland compositor '" + Shown(plasma::CompositorName()) +
                 "' offers no output management (kde_output_management_v2): no ICC profile can be assigned to "
                 "its outputs";
        return PlasmaOutcome::noLoader;
    }
    if (!ManagerTakesProfiles(*connection)) {
        reason = "KWin takes no ICC profile for an output here: its output management (kde_output_management_v2) "
                 "is version " +
                 std::to_string(connection->ManagementVersion()) +
                 ", and the ICC profile request came with version 6, in Plasma 6; the KWin of Plasma 5 applies no "
                 "ICC profile on Wayland and takes no Gamma Ramp from programs, so nothing keeps a calibration in "
                 "this session (a Plasma session on X11 does: there Kelvara hands it to colord, or /KEEP holds it)";
        return PlasmaOutcome::noLoader;
    }
    return PlasmaOutcome::done;
}

PlasmaOutcome GetPlasmaOutputProfile(const NarrowText& output, PlasmaProfileSetting& setting, std::string& reason)
{
    KwinConnection* connection = plasma::RunConnection(reason);
    if (connection == nullptr) {
        return Unusable(reason);
    }
    const OutputDevice* device = nullptr;
    if (const PlasmaOutcome found = FreshDevice(*connection, output, device, reason); found != PlasmaOutcome::done) {
        return found;
    }
    if (!device->iccProfilePath) {
        reason = "KWin does not tell the ICC profile of output '" + Shown(output) + "' (its output device is version " +
                 std::to_string(device->version) + ", before 5)";
        return PlasmaOutcome::refused;
    }
    setting = {*device->iccProfilePath, device->colorProfileSource};
    return PlasmaOutcome::done;
}

PlasmaOutcome SetPlasmaOutputProfile(const NarrowText& output, const PlasmaProfileSetting& setting,
                                     std::string& reason)
{
    if (const PlasmaOutcome takes = PlasmaTakesIccProfiles(reason); takes != PlasmaOutcome::done) {
        return takes;
    }
    KwinConnection& connection = *plasma::RunConnection(reason);
    const OutputDevice* device = nullptr;
    if (const PlasmaOutcome found = FreshDevice(connection, output, device, reason); found != PlasmaOutcome::done) {
        return found;
    }
    const std::string profile = setting.profilePath.empty() ? "no ICC profile" : "the ICC profile '" +
                                                                                    Shown(setting.profilePath) + "'";
    switch (connection.ApplyIccProfile(*device, setting.profilePath, setting.source)) {
    case Applied::unanswered:
        reason = connection.Problem();
        return Unusable(reason);
    case Applied::failed:
        reason = "KWin refused " + profile + " for output '" + Shown(output) + "': the output keeps the profile it had";
        return PlasmaOutcome::refused;
    case Applied::applied:
        break;
    }
    // The output may have gone while KWin answered.
    device = connection.DeviceNamed(output);
    if (device == nullptr) {
        reason = "output '" + Shown(output) + "' went away while KWin applied " + profile;
        return PlasmaOutcome::refused;
    }
    if (device->iccProfilePath && *device->iccProfilePath != setting.profilePath) {
        reason = "KWin applied " + profile + " for output '" + Shown(output) + "', yet the output reports '" +
                 Shown(*device->iccProfilePath) + "'";
        return PlasmaOutcome::refused;
    }
    const bool sourceSent = setting.source && connection.ManagementVersion() >=
                                                  KDE_OUTPUT_CONFIGURATION_V2_SET_COLOR_PROFILE_SOURCE_SINCE_VERSION;
    if (sourceSent && device->colorProfileSource && *device->colorProfileSource != *setting.source) {
        reason = "KWin applied the colour source " + std::string(SourceName(*setting.source)) + " for output '" +
                 Shown(output) + "', yet the output reports " + SourceName(*device->colorProfileSource);
        return PlasmaOutcome::refused;
    }
    return PlasmaOutcome::done;
}

PlasmaOutcome InstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath, std::string& reason)
{
    PlasmaProfileSetting now;
    if (const PlasmaOutcome takes = PlasmaTakesIccProfiles(reason); takes != PlasmaOutcome::done) {
        return takes;
    }
    if (const PlasmaOutcome got = GetPlasmaOutputProfile(output, now, reason); got != PlasmaOutcome::done) {
        return got;
    }
    const std::optional<plasma::EarlierProfile> kept = plasma::KeptEarlierProfile(output);
    const PlasmaProfileSetting earlier = kept && kept->installed == now.profilePath ? kept->earlier : now;
    if (!plasma::KeepEarlierProfile(output, {earlier, profilePath}, reason)) {
        return PlasmaOutcome::refused;
    }
    const PlasmaOutcome set = SetPlasmaOutputProfile(output, {profilePath, ColorProfileSource::icc}, reason);
    if (set != PlasmaOutcome::done) {
        // The output keeps what it had, and so does the record.
        std::string ignored;
        if (kept) {
            plasma::KeepEarlierProfile(output, *kept, ignored);
        } else {
            plasma::ForgetEarlierProfile(output);
        }
    }
    return set;
}

PlasmaOutcome UninstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath, std::string& reason)
{
    PlasmaProfileSetting now;
    if (const PlasmaOutcome takes = PlasmaTakesIccProfiles(reason); takes != PlasmaOutcome::done) {
        return takes;
    }
    if (const PlasmaOutcome got = GetPlasmaOutputProfile(output, now, reason); got != PlasmaOutcome::done) {
        return got;
    }
    if (now.profilePath != profilePath) {
        std::string applied = "none";
        if (!now.profilePath.empty()) {
            applied = "'";
            applied += Shown(now.profilePath);
            applied += "'";
        }
        reason = "output '" + Shown(output) + "' has no profile of Kelvara's to end: KWin applies " + applied + " to it";
        return PlasmaOutcome::refused;
    }
    const std::optional<plasma::EarlierProfile> kept = plasma::KeptEarlierProfile(output);
    const PlasmaProfileSetting earlier =
        kept && kept->installed == profilePath ? kept->earlier : PlasmaProfileSetting{"", ColorProfileSource::sRGB};
    const PlasmaOutcome set = SetPlasmaOutputProfile(output, earlier, reason);
    if (set == PlasmaOutcome::done) {
        plasma::ForgetEarlierProfile(output);
    }
    return set;
}

}  // namespace kelvara
