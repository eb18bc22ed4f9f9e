// Plasma on Wayland (KWin) applies a monitor's calibration itself, from the
// vcgt of the ICC profile the user assigns to the output, and offers no
// client a way to set a gamma table; its list of outputs with their names
// (kde_output_device_v2) is for privileged clients. This backend takes such
// a session, so that a run says so instead of trying X11 or wlroots, and
// touches nothing.
#include <cstdio>

#include "display/DisplayCalls.h"
#include "display/SessionDesktop.h"

namespace kelvara {

namespace {

constexpr int ICM_OFF = 1;

// The one screen of the session: there is no table behind it.
struct PlasmaScreen {};
PlasmaScreen theScreen;

bool PlasmaStart(std::string&) { return InDesktopSession("KDE"); }

int PlasmaSelectCMM(std::uint32_t) { return 0; }

bool PlasmaEnumDisplayDevicesW(std::vector<MonitorInfo>&)
{
    std::fprintf(stderr, "kelvara: KWin names its outputs to privileged clients only: Kelvara cannot list them\n");
    return false;
}

ScreenHandle PlasmaGetDC() { return HandleOf(&theScreen); }

ScreenHandle PlasmaCreateDCW(const NarrowText&) { return nullptr; }

void PlasmaReleaseDC(ScreenHandle) {}

int PlasmaSetICMMode(ScreenHandle, int) { return ICM_OFF; }

ColorSpaceHandle PlasmaGetColorSpace(ScreenHandle) { return nullptr; }

bool PlasmaGetLogColorSpaceW(ColorSpaceHandle, std::u16string&) { return false; }

bool PlasmaGetDeviceGammaRamp(ScreenHandle, GammaRamp&)
{
    std::fprintf(stderr, "kelvara: KWin gives no client its outputs' gamma tables\n");
    return false;
}

bool PlasmaSetDeviceGammaRamp(ScreenHandle, const GammaRamp&)
{
    std::fprintf(stderr,
                 "kelvara: Plasma applies calibration through the ICC profile assigned to the output: assign one in "
                 "System Settings > Display and Monitor > Display Configuration > Color profile, or with "
                 "kscreen-doctor output.NAME.iccprofile.PATH\n");
    return false;
}

bool PlasmaHoldsRamp(ScreenHandle) { return false; }

int PlasmaGetEventDescriptor() { return -1; }

bool PlasmaDispatchEvents() { return true; }

}  // namespace

const DisplayCalls plasmaDisplayCalls = {
    "plasma",
    {.readsBack = false, .setOutlivesProcess = true},
    PlasmaStart,
    PlasmaSelectCMM,
    PlasmaEnumDisplayDevicesW,
    PlasmaGetDC,
    PlasmaCreateDCW,
    PlasmaReleaseDC,
    PlasmaSetICMMode,
    PlasmaGetColorSpace,
    PlasmaGetLogColorSpaceW,
    PlasmaGetDeviceGammaRamp,
    PlasmaSetDeviceGammaRamp,
    PlasmaHoldsRamp,
    PlasmaGetEventDescriptor,
    PlasmaDispatchEvents,
};

}  // namespace kelvara
