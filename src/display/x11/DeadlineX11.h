#pragma once

// The bound on every wait for the X server. libxcb waits without a timeout of
// its own in several places: for the setup reply in xcb_connect, for the rest
// of a reply that arrived in part (inside xcb_poll_for_reply), for room to
// write. While a Deadline lives, a timer signal every few milliseconds
// interrupts those waits and, once the deadline has passed or a stop request
// (SIGINT or SIGTERM, which a run that stays running holds pending) has come,
// shuts the watched sockets down, which ends any wait on them as a broken
// connection.
#include <signal.h>

#include <chrono>

namespace kelvara::x11 {

enum class WaitEnd {
    None,      // the sockets were left alone
    Deadline,  // shut down at the deadline
    Stop,      // shut down for a stop request
};

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // Watches the connection's socket.
    Deadline(int socket, Clock::time_point deadline);
    // Watches every socket made while this lives, as xcb_connect's is: the
    // descriptors that are free when it starts.
    explicit Deadline(Clock::time_point deadline);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Why the sockets were shut down, if they were.
    WaitEnd ended() const;

private:
    void Arm(Clock::time_point deadline);

    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
};

}  // namespace kelvara::x11
