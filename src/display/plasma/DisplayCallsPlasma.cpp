// Plasma on Wayland (KWin) applies a monitor's calibration itself, from the
// vcgt of the ICC profile the user assigns to the output, and offers no
// client a way to set a gamma table; its list of outputs with their names
// (kde_output_device_v2) is for privileged clients. This backend takes such
// a session, so that a run says so instead of trying X11 or wlroots, and
// touches nothing.
#include <cstdio>

#include "display/DisplayCalls.h"
#include "display/plasma/DisplayCallsPlasma.h"
#include "display/posix/SessionDesktop.h"

namespace kelvara {

namespace {

// The one screen of the session: there is no table behind it.
struct PlasmaScreen {};
PlasmaScreen theScreen;

bool PlasmaStart(std::string&) { return InDesktopSession("KDE"); }

bool PlasmaEnumDisplayDevicesW(std::vector<MonitorInfo>&)
{
    std::fprintf(stderr, "kelvara: KWin names its outputs to privileged clients only: Kelvara cannot list them\n");
    return false;
}

ScreenHandle PlasmaGetDC() { return HandleOf(&theScreen); }

ScreenHandle PlasmaCreateDCW(const NarrowText&) { return nullptr; }

void PlasmaReleaseDC(ScreenHandle) {}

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
    .can = {.readsBack = false, .setOutlivesProcess = true, .setsRamp = false},
    .Start = PlasmaStart,
    .EnumDisplayDevicesW = PlasmaEnumDisplayDevicesW,
    .GetDC = PlasmaGetDC,
    .CreateDCW = PlasmaCreateDCW,
    .ReleaseDC = PlasmaReleaseDC,
    .GetDeviceGammaRamp = PlasmaGetDeviceGammaRamp,
    .SetDeviceGammaRamp = PlasmaSetDeviceGammaRamp,
};

}  // namespace kelvara
