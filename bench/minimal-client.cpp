// The least a gamma reader can do: open the display, find the primary
// output's CRTC and read its gamma once. The benchmark's baseline.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "minimal-client: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    int status = 1;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources != nullptr) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, XRRGetOutputPrimary(display, root))) {
            if (XRRCrtcGamma* gamma = XRRGetCrtcGamma(display, output->crtc)) {
                status = gamma->size > 0 ? 0 : 1;
                XRRFreeGamma(gamma);
            }
            XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    if (status != 0) {
        std::fprintf(stderr, "minimal-client: no gamma on the primary output's CRTC\n");
    }
    return status;
}
