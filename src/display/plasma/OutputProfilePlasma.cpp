#include "display/plasma/OutputProfilePlasma.h"

#include <cstdio>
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
    bool reported = false;
    bool stopped = false;  // the connect itself was cut short
};

RunState& State()
{
    static RunState state;
    return state;
}

}  // namespace

void Say(const std::string& line) { std::fprintf(stderr, "kelvara: %s\n", line.c_str()); }

KwinConnection* RunConnection()
{
    RunState& state = State();
    if (!state.tried) {
        state.tried = true;
        std::string problem;
        bool stopped = false;
        state.connection = KwinConnection::Connect(problem, stopped);
        state.stopped = stopped;
        if (state.connection == nullptr && !stopped) {
            state.reported = true;
            Say(problem);
        }
    }
    KwinConnection* connection = state.connection.get();
    if (connection != nullptr && !connection->Usable()) {
        if (!state.reported && !connection->Stopped()) {
            Say(connection->Problem());
        }
        state.reported = true;
        return nullptr;
    }
    return connection;
}

}  // namespace plasma

bool PlasmaStopRequested()
{
    const plasma::RunState& state = plasma::State();
    return state.stopped || (state.connection != nullptr && state.connection->Stopped());
}

namespace {

using plasma::Applied;
using plasma::ColorProfileSource;
using plasma::KwinConnection;
using plasma::OutputDevice;
using plasma::Say;
using plasma::Shown;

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
// or out since the last one counts; null, with the line, when there is none.
const OutputDevice* FreshDevice(KwinConnection& connection, const NarrowText& output)
{
    if (!connection.Roundtrip()) {
        plasma::RunConnection();  // says why, once
        return nullptr;
    }
    const OutputDevice* device = connection.DeviceNamed(output);
    if (device == nullptr) {
        Say("KWin has no output '" + Shown(output) + "'");
    }
    return device;
}

// The published protocol's ICC profile request came with this version.
bool ManagerTakesProfiles(const KwinConnection& connection)
{
    return connection.ManagementVersion() >= KDE_OUTPUT_CONFIGURATION_V2_SET_ICC_PROFILE_PATH_SINCE_VERSION;
}

}  // namespace

bool PlasmaTakesIccProfiles()
{
    KwinConnection* connection = plasma::RunConnection();
    if (connection == nullptr) {
        return false;
    }
    if (connection->ManagementVersion() == 0) {
        Say("the Wayland compositor '" + Shown(plasma::CompositorName()) +
            "' offers no output management (kde_output_management_v2): no ICC profile can be assigned to its "
            "outputs");
        return false;
    }
    if (!ManagerTakesProfiles(*connection)) {
        Say("KWin takes no ICC profile for an output here: its output management (kde_output_management_v2) is "
            "version " +
            std::to_string(connection->ManagementVersion()) +
            ", and the ICC profile request came with version 6, in Plasma 6; the KWin of Plasma 5 applies no ICC "
            "profile on Wayland and takes no Gamma Ramp from programs, so nothing keeps a calibration in this "
            "session (a Plasma session on X11 does: there Kelvara hands it to colord, or /KEEP holds it)");
        return false;
    }
    return true;
}

bool GetPlasmaOutputProfile(const NarrowText& output, PlasmaProfileSetting& setting)
{
    KwinConnection* connection = plasma::RunConnection();
    if (connection == nullptr) {
        return false;
    }
    const OutputDevice* device = FreshDevice(*connection, output);
    if (device == nullptr) {
        return false;
    }
    if (!device->iccProfilePath) {
        Say("KWin does not tell the ICC profile of output '" + Shown(output) +
            "' (its output device is version " + std::to_string(device->version) + ", before 5)");
        return false;
    }
    setting = {*device->iccProfilePath, device->colorProfileSource};
    return true;
}

bool SetPlasmaOutputProfile(const NarrowText& output, const PlasmaProfileSetting& setting)
{
    if (!PlasmaTakesIccProfiles()) {
        return false;
    }
    KwinConnection& connection = *plasma::RunConnection();
    const OutputDevice* device = FreshDevice(connection, output);
    if (device == nullptr) {
        return false;
    }
    const std::string profile = setting.profilePath.empty() ? "no ICC profile" : "the ICC profile '" +
                                                                                    Shown(setting.profilePath) + "'";
    switch (connection.ApplyIccProfile(*device, setting.profilePath, setting.source)) {
    case Applied::unanswered:
        plasma::RunConnection();  // says why, once
        return false;
    case Applied::failed:
        Say("KWin refused " + profile + " for output '" + Shown(output) +
            "': the output keeps the profile it had");
        return false;
    case Applied::applied:
        break;
    }
    // The output may have gone while KWin answered.
    device = connection.DeviceNamed(output);
    if (device == nullptr) {
        Say("output '" + Shown(output) + "' went away while KWin applied " + profile);
        return false;
    }
    if (device->iccProfilePath && *device->iccProfilePath != setting.profilePath) {
        Say("KWin applied " + profile + " for output '" + Shown(output) + "', yet the output reports '" +
            Shown(*device->iccProfilePath) + "'");
        return false;
    }
    const bool sourceSent = setting.source && connection.ManagementVersion() >=
                                                  KDE_OUTPUT_CONFIGURATION_V2_SET_COLOR_PROFILE_SOURCE_SINCE_VERSION;
    if (sourceSent && device->colorProfileSource && *device->colorProfileSource != *setting.source) {
        Say("KWin applied the colour source " + std::string(SourceName(*setting.source)) + " for output '" +
            Shown(output) + "', yet the output reports " + SourceName(*device->colorProfileSource));
        return false;
    }
    return true;
}

bool InstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath)
{
    PlasmaProfileSetting now;
    if (!PlasmaTakesIccProfiles() || !GetPlasmaOutputProfile(output, now)) {
        return false;
    }
    const std::optional<plasma::EarlierProfile> kept = plasma::KeptEarlierProfile(output);
    const PlasmaProfileSetting earlier = kept && kept->installed == now.profilePath ? kept->earlier : now;
    if (!plasma::KeepEarlierProfile(output, {earlier, profilePath})) {
        return false;
    }
    if (!SetPlasmaOutputProfile(output, {profilePath, ColorProfileSource::icc})) {
        // The output keeps what it had, and so does the record.
        if (kept) {
            plasma::KeepEarlierProfile(output, *kept);
        } else {
            plasma::ForgetEarlierProfile(output);
        }
        return false;
    }
    return true;
}

bool UninstallPlasmaProfile(const NarrowText& output, const NarrowText& profilePath)
{
    PlasmaProfileSetting now;
    if (!PlasmaTakesIccProfiles() || !GetPlasmaOutputProfile(output, now)) {
        return false;
    }
    if (now.profilePath != profilePath) {
        Say("output '" + Shown(output) + "' has no profile of Kelvara's to end: KWin applies " +
            (now.profilePath.empty() ? std::string("none") : "'" + Shown(now.profilePath) + "'") + " to it");
        return false;
    }
    const std::optional<plasma::EarlierProfile> kept = plasma::KeptEarlierProfile(output);
    const PlasmaProfileSetting earlier =
        kept && kept->installed == profilePath ? kept->earlier : PlasmaProfileSetting{"", ColorProfileSource::sRGB};
    if (!SetPlasmaOutputProfile(output, earlier)) {
        return false;
    }
    plasma::ForgetEarlierProfile(output);
    return true;
}

}  // namespace kelvara
