#pragma once

// The socket to a Wayland compositor (the wlroots compositors', KWin's),
// found where libwayland's
// wl_display_connect(NULL) looks for it and connected without blocking:
// a compositor that has stopped accepting (frozen, or restarting while
// clients pile up) keeps connect() waiting for good once its queue of
// connections is full, so the connect is a wait like any other, with the
// deadline and the stop requests of every round trip.
#include <chrono>
#include <string>

namespace kelvara::wlclient {

// How long any wait for the compositor lasts at most, and how long one step
// of it lasts before the stop requests are looked at again (well under the
// second within which a stop is obeyed).
inline constexpr std::chrono::seconds kCompositorDeadline{5};
inline constexpr int kWaitSliceMilliseconds = 20;

struct CompositorSocket {
    int fd = -1;           // the connected socket; -1 when none
    bool named = false;    // WAYLAND_SOCKET or WAYLAND_DISPLAY names a compositor
    bool stopped = false;  // a stop request cut the connect short
    std::string name;      // how the compositor is named in the run's lines
    std::string problem;   // why there is no socket, when a compositor is named
};

// WAYLAND_SOCKET, a connected descriptor handed over by the parent (taken
// out of the environment, as libwayland does, so that no child takes it
// too); otherwise WAYLAND_DISPLAY, a socket's path when it begins with '/'
// and else a name in XDG_RUNTIME_DIR. Unlike libwayland there is no
// "wayland-0" when neither is set: the run is then no Wayland one.
CompositorSocket ConnectCompositorSocket();

}  // namespace kelvara::wlclient
