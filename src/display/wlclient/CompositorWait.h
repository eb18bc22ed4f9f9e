#pragma once

// A display on the compositor's connected socket, and the waits for the
// compositor's answers. libwayland-client never waits inside when it is
// driven through wl_display_prepare_read, poll, wl_display_read_events and
// wl_display_dispatch_pending: the waits here poll in slices of
// kWaitSliceMilliseconds, end at the deadline, kCompositorDeadline after
// they began, and after the slice in which a stop request came.
#include <string>

#include "display/wlclient/WaylandClientLibrary.h"

struct wl_display;

namespace kelvara::wlclient {

// How a wait ended: answered, or why the connection is no longer of use.
enum class WaitEnd { answered, deadline, broken, stop };

// The library's calls in `wl` and a display on `fd`, which it takes over:
// closed when no display can be made. Null, with the reason in `problem`,
// when the library cannot be loaded or the display be made; `shownName`
// names the compositor in the reason.
wl_display* OpenDisplay(int fd, const std::string& shownName, const WaylandClient*& wl, std::string& problem);

// Sends what is queued and takes in the compositor's events until `done`
// turns true.
WaitEnd WaitUntil(const WaylandClient& wl, wl_display* display, const bool& done);

// A sync request, waited for as WaitUntil waits: everything asked before it
// has been handled, and its events taken in, once it is answered.
WaitEnd Roundtrip(const WaylandClient& wl, wl_display* display);

// Sends what is queued and takes in what has come, without waiting; false
// once the connection broke.
bool DispatchArrived(const WaylandClient& wl, wl_display* display);

// The line about a wait that was not answered; empty for a stop request,
// which the run reports itself.
std::string WaitProblem(WaitEnd end, const std::string& shownName);

}  // namespace kelvara::wlclient
