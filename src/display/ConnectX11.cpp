#include "display/ConnectX11.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

namespace kelvara::x11 {

namespace {

// xcb_connect has no deadline of its own: it waits for the server's setup
// reply in poll(), which it calls again when a signal interrupts it, and its
// connect() can block too. From the deadline on, a timer signal every 10 ms
// interrupts those calls and shuts down every socket made since the connect
// began, which ends the wait as a broken connection. Those sockets have the
// lowest descriptors that were free when it began: the handler watches the
// first few of them.
constexpr int kWatchedDescriptors = 16;
constexpr suseconds_t kRepeatMicroseconds = 10'000;

int firstWatched = -1;
bool freeAtStart[kWatchedDescriptors];
volatile std::sig_atomic_t timedOut = 0;

void EndTheConnectWaits(int)
{
    timedOut = 1;
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        if (freeAtStart[i]) {
            shutdown(firstWatched + i, SHUT_RDWR);
        }
    }
}

void WatchFreeDescriptors()
{
    firstWatched = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (firstWatched >= 0) {
        close(firstWatched);
    }
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        freeAtStart[i] = firstWatched >= 0 && (i == 0 || fcntl(firstWatched + i, F_GETFD) == -1);
    }
}

itimerval TimerUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    const long long microseconds = left.count() > 0 ? left.count() : 1;
    itimerval timer{};
    timer.it_interval.tv_usec = kRepeatMicroseconds;
    timer.it_value.tv_sec = static_cast<std::time_t>(microseconds / 1'000'000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % 1'000'000);
    return timer;
}

// The timer signal, without SA_RESTART so that it interrupts a blocking
// connect(), and unblocked in case the process was started with it blocked.
class DeadlineTimer {
public:
    explicit DeadlineTimer(std::chrono::steady_clock::time_point deadline)
    {
        struct sigaction action {};
        action.sa_handler = EndTheConnectWaits;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previousAction_);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask_);
        const itimerval timer = TimerUntil(deadline);
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~DeadlineTimer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        sigaction(SIGALRM, &previousAction_, nullptr);
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

private:
    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
};

}  // namespace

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

Connected ConnectBefore(std::chrono::steady_clock::time_point deadline)
{
    WatchFreeDescriptors();
    timedOut = 0;
    Connected connected;
    {
        const SigpipeHeld held;
        const DeadlineTimer timer(deadline);
        connected.connection = xcb_connect(nullptr, &connected.screen);
    }
    // At the deadline the connection may have been made and shut down after.
    if (timedOut != 0 || xcb_connection_has_error(connected.connection) != 0) {
        xcb_disconnect(connected.connection);
        connected.connection = nullptr;
        connected.outcome = timedOut != 0 ? Connected::Outcome::NoAnswer : Connected::Outcome::Failed;
    } else {
        connected.outcome = Connected::Outcome::Connected;
    }
    return connected;
}

}  // namespace kelvara::x11
