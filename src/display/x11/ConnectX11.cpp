#include "display/x11/ConnectX11.h"

#include <pthread.h>
#include <time.h>

#include "display/x11/DeadlineX11.h"

namespace kelvara::x11 {

SigpipeHeld::SigpipeHeld()
{
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sigpipe, &previousMask_);
}

SigpipeHeld::~SigpipeHeld()
{
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&previousMask_, SIGPIPE) == 0) {
        sigset_t sigpipe;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        const timespec now{};
        sigtimedwait(&sigpipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

// xcb_connect has no deadline of its own: it waits for the server's setup
// reply in poll(), and its connect() can block too.
Connected ConnectBefore(std::chrono::steady_clock::time_point deadline)
{
    Connected connected;
    WaitEnd ended = WaitEnd::None;
    {
        const SigpipeHeld held;
        const WaitBound bound(deadline);
        connected.connection = xcb_connect(nullptr, &connected.screen);
        ended = bound.ended();
    }
    // At the deadline the connection may have been made and shut down after.
    if (ended != WaitEnd::None || xcb_connection_has_error(connected.connection) != 0) {
        xcb_disconnect(connected.connection);
        connected.connection = nullptr;
        connected.outcome = ended == WaitEnd::Deadline ? Connected::Outcome::NoAnswer
                            : ended == WaitEnd::Stop   ? Connected::Outcome::Stopped
                                                       : Connected::Outcome::Failed;
    } else {
        connected.outcome = Connected::Outcome::Connected;
    }
    return connected;
}

}  // namespace kelvara::x11
