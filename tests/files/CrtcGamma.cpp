#include "files/CrtcGamma.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace kelvara::files {

namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct FreeResources {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct FreeOutput {
    void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct FreeGamma {
    void operator()(XRRCrtcGamma* gamma) const { XRRFreeGamma(gamma); }
};
using Connection = std::unique_ptr<Display, CloseDisplay>;
using Gamma = std::unique_ptr<XRRCrtcGamma, FreeGamma>;

Connection Connect()
{
    Connection connection(XOpenDisplay(nullptr));
    if (!connection) {
        throw std::runtime_error("cannot open the X display of DISPLAY");
    }
    return connection;
}

RRCrtc PrimaryCrtc(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const std::unique_ptr<XRRScreenResources, FreeResources> resources(XRRGetScreenResourcesCurrent(display, root));
    const std::unique_ptr<XRROutputInfo, FreeOutput> output(
        resources ? XRRGetOutputInfo(display, resources.get(), XRRGetOutputPrimary(display, root)) : nullptr);
    if (!output || output->crtc == None) {
        throw std::runtime_error("the X server has no primary output with a CRTC");
    }
    if (const int size = XRRGetCrtcGammaSize(display, output->crtc); size != static_cast<int>(kRampEntries)) {
        throw std::runtime_error("the primary CRTC's gamma ramp is not 256 entries: " + std::to_string(size));
    }
    return output->crtc;
}

}  // namespace

GammaRamp ReadCrtcGamma()
{
    const Connection connection = Connect();
    const Gamma gamma(XRRGetCrtcGamma(connection.get(), PrimaryCrtc(connection.get())));
    if (!gamma) {
        throw std::runtime_error("cannot read the primary CRTC's gamma");
    }
    GammaRamp ramp;
    std::copy_n(gamma->red, kRampEntries, ramp.red.begin());
    std::copy_n(gamma->green, kRampEntries, ramp.green.begin());
    std::copy_n(gamma->blue, kRampEntries, ramp.blue.begin());
    return ramp;
}

void SetCrtcGamma(const GammaRamp& ramp)
{
    const Connection connection = Connect();
    const RRCrtc crtc = PrimaryCrtc(connection.get());
    const Gamma gamma(XRRAllocGamma(static_cast<int>(kRampEntries)));
    std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
    std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
    std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
    XRRSetCrtcGamma(connection.get(), crtc, gamma.get());
    XSync(connection.get(), False);
}

}  // namespace kelvara::files
