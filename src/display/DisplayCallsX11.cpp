// Display colour calls on X11: the gamma ramp of the primary output's CRTC
// through XRandR. X11 has no colour management module and no ICM.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <vector>

#include "display/DisplayCalls.h"
#include "common/RampResample.h"

namespace kelvara {

struct ScreenState {
    Display* display = nullptr;
    RRCrtc crtc = None;
    XErrorHandler previousHandler = nullptr;
};

namespace {

constexpr int ICM_OFF = 1;

// An X error would otherwise end the process; the calls below answer failure instead.
int lastXError = Success;

int RecordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

// The primary output's CRTC, or where there is none the first CRTC that shows a mode.
RRCrtc FindCrtc(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        return None;
    }
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr) {
        return None;
    }
    RRCrtc crtc = None;
    if (XRROutputInfo* primary = XRRGetOutputInfo(display, resources, XRRGetOutputPrimary(display, root))) {
        crtc = primary->crtc;
        XRRFreeOutputInfo(primary);
    }
    for (int i = 0; crtc == None && i < resources->ncrtc; ++i) {
        if (XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
            if (info->mode != None) {
                crtc = resources->crtcs[i];
            }
            XRRFreeCrtcInfo(info);
        }
    }
    XRRFreeScreenResources(resources);
    return crtc;
}

int X11SelectCMM(std::uint32_t) { return 0; }

ScreenHandle X11GetDC()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = XDisplayName(nullptr);
        std::fprintf(stderr, "kelvara: cannot open X display '%s'%s\n", name,
                     *name == '\0' ? " (DISPLAY is not set)" : "");
        return nullptr;
    }
    auto* screen = new ScreenState{display, None, XSetErrorHandler(RecordXError)};
    lastXError = Success;
    screen->crtc = FindCrtc(display);
    return screen;
}

void X11ReleaseDC(ScreenHandle screen)
{
    if (screen == nullptr) {
        return;
    }
    XCloseDisplay(screen->display);
    XSetErrorHandler(screen->previousHandler);
    delete screen;
}

int X11SetICMMode(ScreenHandle, int) { return ICM_OFF; }

ColorSpaceHandle X11GetColorSpace(ScreenHandle) { return nullptr; }

bool X11GetLogColorSpaceW(ColorSpaceHandle, std::u16string&) { return false; }

bool HasCrtc(ScreenHandle screen) { return screen != nullptr && screen->crtc != None; }

bool X11GetDeviceGammaRamp(ScreenHandle screen, GammaRamp& ramp)
{
    if (!HasCrtc(screen)) {
        return false;
    }
    // The reply carries the ramp's size: asking for it first would cost a round trip.
    lastXError = Success;
    XRRCrtcGamma* gamma = XRRGetCrtcGamma(screen->display, screen->crtc);
    if (gamma == nullptr || gamma->size <= 0 || lastXError != Success) {
        if (gamma != nullptr) {
            XRRFreeGamma(gamma);
        }
        return false;
    }
    const auto size = static_cast<std::size_t>(gamma->size);
    ResampleRamp({gamma->red, size}, ramp.red);
    ResampleRamp({gamma->green, size}, ramp.green);
    ResampleRamp({gamma->blue, size}, ramp.blue);
    XRRFreeGamma(gamma);
    return true;
}

// The set is synced, so that it has reached the server, or failed there, before the run goes on.
bool X11SetDeviceGammaRamp(ScreenHandle screen, const GammaRamp& ramp)
{
    if (!HasCrtc(screen)) {
        return false;
    }
    lastXError = Success;
    const int gammaSize = XRRGetCrtcGammaSize(screen->display, screen->crtc);
    if (gammaSize <= 0 || lastXError != Success) {
        return false;
    }
    XRRCrtcGamma* gamma = XRRAllocGamma(gammaSize);
    if (gamma == nullptr) {
        return false;
    }
    const auto size = static_cast<std::size_t>(gamma->size);
    ResampleRamp(ramp.red, {gamma->red, size});
    ResampleRamp(ramp.green, {gamma->green, size});
    ResampleRamp(ramp.blue, {gamma->blue, size});
    lastXError = Success;
    XRRSetCrtcGamma(screen->display, screen->crtc, gamma);
    XSync(screen->display, False);
    XRRFreeGamma(gamma);
    return lastXError == Success;
}

bool X11EnumDisplayDevicesW(std::vector<MonitorInfo>&) { return false; }

ScreenHandle X11CreateDCW(const NarrowText&) { return nullptr; }

}  // namespace

const DisplayCalls x11DisplayCalls = {
    X11SelectCMM, X11EnumDisplayDevicesW,   X11GetDC, X11CreateDCW,           X11ReleaseDC,          X11SetICMMode,
    X11GetColorSpace, X11GetLogColorSpaceW, X11GetDeviceGammaRamp, X11SetDeviceGammaRamp,
};

}  // namespace kelvara
