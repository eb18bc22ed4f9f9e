#include "x11/ServerGamma.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvara::x11 {

namespace {

class XConnection {
public:
    XConnection() : display_(XOpenDisplay(nullptr))
    {
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open the X display of DISPLAY");
        }
    }
    ~XConnection() { XCloseDisplay(display_); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* get() const { return display_; }

private:
    Display* display_;
};

template <typename T, void (*Free)(T*)>
struct XrrDeleter {
    void operator()(T* p) const { Free(p); }
};
using ScreenResources = std::unique_ptr<XRRScreenResources, XrrDeleter<XRRScreenResources, XRRFreeScreenResources>>;
using OutputInfo = std::unique_ptr<XRROutputInfo, XrrDeleter<XRROutputInfo, XRRFreeOutputInfo>>;
using CrtcGamma = std::unique_ptr<XRRCrtcGamma, XrrDeleter<XRRCrtcGamma, XRRFreeGamma>>;

RRCrtc PrimaryCrtc(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const ScreenResources resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources) {
        throw std::runtime_error("no XRandR screen resources");
    }
    const OutputInfo output(XRRGetOutputInfo(display, resources.get(), XRRGetOutputPrimary(display, root)));
    if (!output || output->crtc == None) {
        throw std::runtime_error("the X server has no primary output with a CRTC");
    }
    return output->crtc;
}

void RequireRampSize(int size)
{
    if (size != static_cast<int>(kRampEntries)) {
        throw std::runtime_error("the primary CRTC's gamma ramp is not 256 entries: " + std::to_string(size));
    }
}

}  // namespace

GammaRamp ReadServerRamp()
{
    const XConnection connection;
    const CrtcGamma gamma(XRRGetCrtcGamma(connection.get(), PrimaryCrtc(connection.get())));
    if (!gamma) {
        throw std::runtime_error("cannot read the primary CRTC's gamma");
    }
    RequireRampSize(gamma->size);
    GammaRamp ramp;
    std::copy_n(gamma->red, kRampEntries, ramp.red.begin());
    std::copy_n(gamma->green, kRampEntries, ramp.green.begin());
    std::copy_n(gamma->blue, kRampEntries, ramp.blue.begin());
    return ramp;
}

void SetServerRamp(const GammaRamp& ramp)
{
    const XConnection connection;
    const RRCrtc crtc = PrimaryCrtc(connection.get());
    RequireRampSize(XRRGetCrtcGammaSize(connection.get(), crtc));
    const CrtcGamma gamma(XRRAllocGamma(static_cast<int>(kRampEntries)));
    if (!gamma) {
        throw std::runtime_error("cannot allocate a gamma ramp");
    }
    std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
    std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
    std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
    XRRSetCrtcGamma(connection.get(), crtc, gamma.get());
    XSync(connection.get(), False);
}

}  // namespace kelvara::x11
