// Plasma on Wayland (KWin) applies a monitor's calibration itself, from the
// vcgt of the ICC profile assigned to the output (Plasma 6), and offers no
// client a way to set or read a gamma table. This backend takes such a
// session, so that a run says so instead of trying X11 or wlroots: the
// gamma calls touch nothing and say what Plasma allows. The monitors are
// KWin's output devices (kde_output_device_v2), which KWin lists to every
// client, so that a monitor can be chosen to assign a profile to; the
// profile a screen's output has is the one KWin tells.
#include <algorithm>
#include <cstdio>

#include "common/WideText.h"
#include "display/DisplayCalls.h"
#include "display/Monitors.h"
#include "display/ProblemReport.h"
#include "display/plasma/DisplayCallsPlasma.h"
#include "display/plasma/KwinConnection.h"
#include "display/plasma/OutputProfilePlasma.h"
#include "display/posix/SessionDesktop.h"

namespace kelvara {

namespace {

// A screen stands for one output, by its name; the screen of the run
// without a chosen monitor stands for monitor 1, named once it is needed.
struct PlasmaScreen {
    NarrowText name;
    NarrowText profilePath;  // as KWin told it when asked
};
PlasmaScreen theScreen;

bool PlasmaStart(std::string&) { return InDesktopSession("KDE"); }

// KWin's own table is out of reach: no size is shown.
constexpr int kNoGammaSize = -1;

// The run's connection, or null after the one line of the run that says why
// (none after a stop request).
plasma::KwinConnection* ReportedConnection()
{
    static ProblemReport report;
    std::string problem;
    plasma::KwinConnection* connection = plasma::RunConnection(problem);
    if (connection == nullptr && !problem.empty()) {
        report.Say(problem);
    }
    return connection;
}

bool PlasmaEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    plasma::KwinConnection* connection = ReportedConnection();
    if (connection == nullptr || !connection->Roundtrip()) {
        ReportedConnection();
        return false;
    }
    monitors.clear();
    for (const auto& device : connection->Devices()) {
        if (device->enabled) {
            const int width = device->currentMode != nullptr ? device->currentMode->width : 0;
            const int height = device->currentMode != nullptr ? device->currentMode->height : 0;
            monitors.push_back({device->name, device->x, device->y, width, height, kNoGammaSize, false});
        }
    }
    return true;
}

ScreenHandle PlasmaGetDC() { return HandleOf(&theScreen); }

ScreenHandle PlasmaCreateDCW(const NarrowText& deviceName)
{
    std::vector<MonitorInfo> monitors;
    if (!PlasmaEnumDisplayDevicesW(monitors) ||
        std::ranges::none_of(monitors, [&](const MonitorInfo& monitor) { return monitor.name == deviceName; })) {
        return nullptr;
    }
    return HandleOf(new PlasmaScreen{deviceName, {}});
}

void PlasmaReleaseDC(ScreenHandle handle)
{
    const PlasmaScreen* screen = StateOf<PlasmaScreen>(handle);
    if (screen != &theScreen) {
        delete screen;
    }
}

// The output a screen stands for: monitor 1 of the tool's numbering (KWin
// has no primary for clients, so the top-left output) for the run's screen.
PlasmaScreen* NamedScreen(ScreenHandle handle)
{
    PlasmaScreen* screen = StateOf<PlasmaScreen>(handle);
    if (screen != nullptr && screen->name.empty()) {
        std::vector<MonitorInfo> monitors;
        const std::optional<MonitorInfo> monitorOne =
            PlasmaEnumDisplayDevicesW(monitors) ? MonitorOne(std::move(monitors)) : std::nullopt;
        if (!monitorOne) {
            return nullptr;
        }
        screen->name = monitorOne->name;
    }
    return screen;
}

// The output's name, by which KWin and the system's colour management know it.
bool PlasmaGetMonitorName(ScreenHandle handle, NarrowText& monitorName)
{
    const PlasmaScreen* screen = NamedScreen(handle);
    if (screen == nullptr) {
        return false;
    }
    monitorName = screen->name;
    return true;
}

// The ICC profile KWin applies to the screen's output: the one assigned,
// while KWin takes the output's colours from it (always before Plasma 6.1).
// KWin before Plasma 6 tells none, and applies none.
ColorSpaceHandle PlasmaGetColorSpace(ScreenHandle handle)
{
    PlasmaScreen* screen = NamedScreen(handle);
    plasma::KwinConnection* connection = ReportedConnection();
    if (screen == nullptr || connection == nullptr) {
        return nullptr;
    }
    const plasma::OutputDevice* device = connection->DeviceNamed(screen->name);
    if (device == nullptr || !device->iccProfilePath || device->iccProfilePath->empty() ||
        device->colorProfileSource.value_or(plasma::ColorProfileSource::icc) != plasma::ColorProfileSource::icc) {
        return nullptr;
    }
    screen->profilePath = *device->iccProfilePath;
    return reinterpret_cast<ColorSpaceHandle>(screen);
}

// KWin gives paths in UTF-8.
bool PlasmaGetLogColorSpaceW(ColorSpaceHandle colorSpace, std::u16string& lcsFilename)
{
    if (colorSpace == nullptr) {
        return false;
    }
    const std::optional<std::u16string> path =
        Utf8ToUtf16(reinterpret_cast<const PlasmaScreen*>(colorSpace)->profilePath);
    if (!path) {
        return false;
    }
    lcsFilename = *path;
    return true;
}

// What Plasma allows in place of a ramp, for every read and set refused.
void SayWhatPlasmaAllows()
{
    std::fprintf(stderr, "kelvara: Plasma lets no program read or set the Gamma Ramp: it loads the calibration of "
                         "the ICC profile assigned to the output; assign one in System Settings > Display and "
                         "Monitor > Display Configuration > Color profile, or with kscreen-doctor "
                         "output.NAME.iccprofile.PATH\n");
}

bool PlasmaGetDeviceGammaRamp(ScreenHandle, GammaRamp&)
{
    SayWhatPlasmaAllows();
    return false;
}

bool PlasmaSetDeviceGammaRamp(ScreenHandle, const GammaRamp&)
{
    SayWhatPlasmaAllows();
    return false;
}

}  // namespace

const DisplayCalls plasmaDisplayCalls = {
    .name = "plasma",
    .can = {.readsBack = false, .setOutlivesProcess = true, .setsRamp = false, .loadsDefaultProfile = true},
    .Start = PlasmaStart,
    .EnumDisplayDevicesW = PlasmaEnumDisplayDevicesW,
    .GetDC = PlasmaGetDC,
    .CreateDCW = PlasmaCreateDCW,
    .ReleaseDC = PlasmaReleaseDC,
    .GetDeviceGammaRamp = PlasmaGetDeviceGammaRamp,
    .SetDeviceGammaRamp = PlasmaSetDeviceGammaRamp,
    .GetColorSpace = PlasmaGetColorSpace,
    .GetLogColorSpaceW = PlasmaGetLogColorSpaceW,
    .GetMonitorName = PlasmaGetMonitorName,
    .colorManagement = &plasmaColorManagement,
};

}  // namespace kelvara
