#pragma once

// The bound on every wait for the X server. libxcb waits without a timeout of
// its own in several places: for the setup reply in xcb_connect, for the rest
// of a reply that arrived in part (inside xcb_poll_for_reply), for room to
// write. While a WaitBound lives, a timer of the run's own ticks at least
// every 100 ms and at the deadline; a tick that finds the deadline passed or
// a stop request (SIGINT or SIGTERM, which a run that stays running holds
// pending) shuts the watched sockets down, which ends any wait on them as a
// broken connection. The tool's own polls keep the deadline by their timeout
// and see a stop at once through StopRequestDescriptor: the tick is only for
// the waits inside libxcb.
//
// A wait costs no system call while a tick is pending: the handler and the
// timer are made once a run, a wait arms the one-shot timer only when no tick
// is due by its deadline, and a tick that finds no wait lapses. A display
// call (DisplayCallScope) cancels the tick when it returns, so that none
// comes to code outside the X11 layer. The timer runs on CLOCK_MONOTONIC
// with a signal of its own: an alarm() or ITIMER_REAL that the process
// inherited runs on as it was set.
#include <chrono>

namespace kelvara::x11 {

enum class WaitEnd {
    None,      // the sockets were left alone
    Deadline,  // shut down at the deadline
    Stop,      // shut down for a stop request
};

// One wait at a time: bounds do not nest.
class WaitBound {
public:
    using Clock = std::chrono::steady_clock;

    // Watches the connection's socket.
    WaitBound(int socket, Clock::time_point deadline);
    // Watches every socket made while this lives, as xcb_connect's is: the
    // descriptors that are free when it starts.
    explicit WaitBound(Clock::time_point deadline);
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    // Why the sockets were shut down, if they were.
    WaitEnd ended() const;
};

// Lives for one call of the display table: at its end a pending tick is
// cancelled (one system call, only when one is pending).
class DisplayCallScope {
public:
    DisplayCallScope() = default;
    ~DisplayCallScope();
    DisplayCallScope(const DisplayCallScope&) = delete;
    DisplayCallScope& operator=(const DisplayCallScope&) = delete;
};

}  // namespace kelvara::x11
