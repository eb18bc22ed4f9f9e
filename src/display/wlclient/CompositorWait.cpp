#include "display/wlclient/CompositorWait.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/WorkWhileWaiting.h"
#include "display/posix/StopRequestPosix.h"
#include "display/wlclient/CompositorSocket.h"

namespace kelvara::wlclient {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kWaitSliceMilliseconds));
}

// One step of a wait: sends what is queued, does the run's work that waits
// for no answer while the compositor works, waits a slice for it, and takes
// in what came. libwayland itself never waits here.
bool WaitStep(const WaylandClient& wl, wl_display* display, Clock::time_point deadline)
{
    while (wl.display_prepare_read(display) != 0) {
        if (wl.display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    const bool sent = wl.display_flush(display) >= 0;
    if (!sent && errno != EAGAIN) {
        wl.display_cancel_read(display);
        return false;
    }
    DoWorkWhileWaiting();
    pollfd ready{wl.display_get_fd(display), static_cast<short>(POLLIN | (sent ? 0 : POLLOUT)), 0};
    if (poll(&ready, 1, MillisecondsLeft(deadline)) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl.display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl.display_cancel_read(display);
    }
    return wl.display_dispatch_pending(display) >= 0;
}

void OnSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

constexpr wl_callback_listener kSyncListener = {.done = OnSyncDone};

}  // namespace

wl_display* OpenDisplay(int fd, const std::string& shownName, const WaylandClient*& wl, std::string& problem)
{
    std::string error;
    wl = LoadWaylandClient(error);
    if (wl == nullptr) {
        close(fd);
        problem = "cannot load libwayland-client (Debian: libwayland-client0): " + error;
        return nullptr;
    }
    // The display owns the socket from here on, and closes it itself when it cannot be made.
    wl_display* display = wl->display_connect_to_fd(fd);
    if (display == nullptr) {
        problem = "cannot connect to the Wayland compositor '" + shownName + "'";
    }
    return display;
}

WaitEnd WaitUntil(const WaylandClient& wl, wl_display* display, const bool& done)
{
    const Clock::time_point deadline = Clock::now() + kCompositorDeadline;
    while (!done) {
        if (!WaitStep(wl, display, deadline)) {
            return WaitEnd::broken;
        }
        if (StopRequestPending()) {
            return WaitEnd::stop;
        }
        if (!done && Clock::now() >= deadline) {
            return WaitEnd::deadline;
        }
    }
    return WaitEnd::answered;
}

WaitEnd Roundtrip(const WaylandClient& wl, wl_display* display)
{
    bool done = false;
    wl_proxy* sync = MakeObject(wl, display, kDisplaySync, *wl.callback_interface, nullptr);
    AddListener(wl, sync, kSyncListener, &done);
    const WaitEnd end = WaitUntil(wl, display, done);
    wl.proxy_destroy(sync);
    return end;
}

bool DispatchArrived(const WaylandClient& wl, wl_display* display)
{
    // A deadline already past: one step that does not wait.
    return WaitStep(wl, display, Clock::now());
}

std::string WaitProblem(WaitEnd end, const std::string& shownName)
{
    switch (end) {
    case WaitEnd::deadline:
        return "the Wayland compositor '" + shownName + "' did not answer within 5 seconds";
    case WaitEnd::broken:
        return "the connection to the Wayland compositor '" + shownName + "' broke";
    case WaitEnd::answered:
    case WaitEnd::stop:
        break;
    }
    return "";
}

}  // namespace kelvara::wlclient
