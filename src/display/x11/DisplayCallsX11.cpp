// Display colour calls on X11 over XCB: the gamma ramp of one monitor's CRTC
// through RandR. X11 has no colour management module and no ICM.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "display/x11/ConnectionX11.h"
#include "display/x11/CrtcGammaX11.h"
#include "display/x11/DeadlineX11.h"
#include "display/DisplayCalls.h"
#include "display/Monitors.h"
#include "display/x11/DisplayCallsX11.h"
#include "display/x11/MonitorEdidX11.h"
#include "display/x11/MonitorsX11.h"
#include "display/x11/StoredProfileSetX11.h"
#include "display/x11/StoredProfileX11.h"

namespace kelvara {

// One monitor's output and the CRTC it showed a picture through when the
// screen was taken; none where there is no gamma to reach (no monitor shows a
// picture, or the display belongs to a Wayland compositor).
namespace {

struct X11Screen {
    NarrowText name;  // of the output, by which colord knows its profile
    xcb_randr_output_t output = XCB_NONE;
    xcb_randr_crtc_t crtc = XCB_NONE;
    int gammaSize = 0;
    xcb_atom_t profileAtom = XCB_ATOM_NONE;  // as the layout had it
};

const x11::MonitorX11* MonitorNamed(const x11::ScreenLayout& layout, const NarrowText& name)
{
    const auto found = std::ranges::find(layout.monitors, name,
                                         [](const x11::MonitorX11& m) -> const NarrowText& { return m.info.name; });
    return found != layout.monitors.end() ? &*found : nullptr;
}

ScreenHandle ScreenOf(const x11::ScreenLayout& layout, const x11::MonitorX11* monitor)
{
    if (monitor == nullptr || layout.wayland) {
        return HandleOf(new X11Screen{});
    }
    return HandleOf(new X11Screen{monitor->info.name, monitor->output, monitor->crtc, monitor->info.gammaSize,
                                  layout.profileAtom});
}

std::vector<MonitorInfo> InfoOf(const x11::ScreenLayout& layout)
{
    std::vector<MonitorInfo> monitors;
    for (const x11::MonitorX11& monitor : layout.monitors) {
        monitors.push_back(monitor.info);
    }
    return monitors;
}

// The connection is made at the first call that needs it, which reports
// what keeps it from being made.
bool X11Start(std::string&) { return !x11::DisplayName().empty(); }

// Every call that may wait for the server holds a DisplayCallScope: the
// deadline's tick ends with the call and never comes to the code after it.

// Each of these three reads the layout afresh, once; GetDC only as far as
// its monitor needs.
bool X11EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    const x11::DisplayCallScope call;
    const std::optional<x11::ScreenLayout> layout = x11::ReadScreenLayout();
    if (!layout) {
        return false;
    }
    monitors = InfoOf(*layout);
    return true;
}

// Monitor 1 of the tool's numbering: the primary when it shows a picture,
// otherwise the top-left monitor.
ScreenHandle X11GetDC()
{
    const x11::DisplayCallScope call;
    const std::optional<x11::ScreenLayout> layout = x11::ReadMonitorOneLayout();
    if (!layout) {
        return nullptr;
    }
    const std::optional<MonitorInfo> monitorOne = MonitorOne(InfoOf(*layout));
    return ScreenOf(*layout, monitorOne ? MonitorNamed(*layout, monitorOne->name) : nullptr);
}

ScreenHandle X11CreateDCW(const NarrowText& deviceName)
{
    const x11::DisplayCallScope call;
    const std::optional<x11::ScreenLayout> layout = x11::ReadScreenLayout();
    if (!layout) {
        return nullptr;
    }
    const x11::MonitorX11* monitor = MonitorNamed(*layout, deviceName);
    return monitor != nullptr ? ScreenOf(*layout, monitor) : nullptr;
}

void X11ReleaseDC(ScreenHandle screen) { delete StateOf<X11Screen>(screen); }

// colord knows a monitor by its output's name (XRANDR_name).
bool X11GetMonitorName(ScreenHandle handle, NarrowText& monitorName)
{
    const X11Screen* screen = StateOf<X11Screen>(handle);
    if (screen == nullptr || screen->name.empty()) {
        return false;
    }
    monitorName = screen->name;
    return true;
}

bool X11GetStoredProfile(ScreenHandle handle, std::vector<unsigned char>& profileBytes)
{
    const x11::DisplayCallScope call;
    const X11Screen* screen = StateOf<X11Screen>(handle);
    return screen != nullptr && x11::ReadStoredProfile(screen->output, screen->profileAtom, profileBytes);
}

bool HasGamma(const X11Screen* screen) { return screen != nullptr && screen->crtc != XCB_NONE; }

bool X11GetDeviceGammaRamp(ScreenHandle handle, GammaRamp& ramp)
{
    const x11::DisplayCallScope call;
    const X11Screen* screen = StateOf<X11Screen>(handle);
    return HasGamma(screen) && x11::GetCrtcGamma(screen->output, screen->crtc, ramp);
}

bool X11SetDeviceGammaRamp(ScreenHandle handle, const GammaRamp& ramp)
{
    const x11::DisplayCallScope call;
    const X11Screen* screen = StateOf<X11Screen>(handle);
    return HasGamma(screen) && x11::SetCrtcGamma(screen->output, screen->crtc, screen->gammaSize, ramp);
}

// RandR's notifications of a changed screen, CRTC or output: a mode set, a
// monitor turned off, on or plugged in. A CRTC's gamma set by any client,
// this one's too, sends none.
bool SelectScreenChanges(xcb_connection_t* connection)
{
    xcb_void_cookie_t select;
    xcb_get_input_focus_cookie_t sync;
    {
        const x11::RequestBatch batch;
        select = xcb_randr_select_input_checked(connection, x11::RootWindow(),
                                                XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                                    XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                                    XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        sync = xcb_get_input_focus(connection);
    }
    return x11::AwaitDone(select, sync.sequence);
}

// Readable while libxcb holds events that it read with a reply: the
// connection's own descriptor then has nothing more to show for them.
class EventsQueued {
public:
    EventsQueued() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventsQueued()
    {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    EventsQueued(const EventsQueued&) = delete;
    EventsQueued& operator=(const EventsQueued&) = delete;

    // The descriptor, made readable; -1 when there is none.
    int Raise() { return descriptor_ >= 0 && eventfd_write(descriptor_, 1) == 0 ? descriptor_ : -1; }
    // A descriptor that was not raised has nothing to read: the read fails at once.
    void Lower()
    {
        eventfd_t raised = 0;
        if (descriptor_ >= 0) {
            eventfd_read(descriptor_, &raised);
        }
    }

private:
    int descriptor_;
};

EventsQueued& Queued()
{
    static EventsQueued queued;
    return queued;
}

// The events are selected at the first ask; none when the server would not.
int X11GetEventDescriptor()
{
    const x11::DisplayCallScope call;
    static bool selected = false;
    static bool asked = false;
    xcb_connection_t* connection = x11::Connection();
    if (connection == nullptr) {
        return -1;
    }
    if (!asked) {
        asked = true;
        selected = SelectScreenChanges(connection);
    }
    if (!selected) {
        return -1;
    }
    if (x11::DropQueuedEvents()) {
        const int raised = Queued().Raise();
        if (raised >= 0) {
            return raised;
        }
    }
    return xcb_get_file_descriptor(connection);
}

ServerState X11DispatchEvents()
{
    const x11::DisplayCallScope call;
    Queued().Lower();
    return x11::DropEvents() ? ServerState::answering : ServerState::gone;
}

}  // namespace

const DisplayCalls x11DisplayCalls = {
    .name = "x11",
    .can = {.readsBack = true, .setOutlivesProcess = true, .loadsDefaultProfile = true},
    .Start = X11Start,
    .EnumDisplayDevicesW = X11EnumDisplayDevicesW,
    .GetDC = X11GetDC,
    .CreateDCW = X11CreateDCW,
    .ReleaseDC = X11ReleaseDC,
    .GetDeviceGammaRamp = X11GetDeviceGammaRamp,
    .SetDeviceGammaRamp = X11SetDeviceGammaRamp,
    .GetMonitorName = X11GetMonitorName,
    .GetEventDescriptor = X11GetEventDescriptor,
    .DispatchEvents = X11DispatchEvents,
    .GetStoredProfile = X11GetStoredProfile,
    .GetMonitorEdid = x11::GetMonitorEdid,
    .SetStoredProfile = x11::SetStoredProfile,
};

}  // namespace kelvara
