#include "display/x11/DeadlineX11.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>

#include "display/posix/StopRequestPosix.h"

namespace kelvara::x11 {

namespace {

// Often enough that a stop request is obeyed well within a second and a
// deadline is kept to a few hundredths.
constexpr suseconds_t kTickMicroseconds = 20'000;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// What the handler reads: set before the timer starts, one Deadline at a
// time; lock-free atomics, which a signal handler may read.
constexpr int kWatchedDescriptors = 16;
std::atomic<int> firstWatched = -1;
std::atomic<bool> watched[kWatchedDescriptors];
std::atomic<std::int64_t> deadlineNanoseconds = 0;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);
volatile std::sig_atomic_t endedBy = static_cast<int>(WaitEnd::None);

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

void CheckTheWait(int);

// Until the wait ends the ticks restart what they interrupt, so that a
// connect() in progress goes on; from then on they cut it short.
void Handle(bool restart)
{
    struct sigaction action {};
    action.sa_handler = CheckTheWait;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

// Each tick shuts the sockets down again once the wait has ended: the
// connect's socket may be made after the first such tick.
void CheckTheWait(int)
{
    const int savedErrno = errno;
    if (endedBy == static_cast<int>(WaitEnd::None)) {
        if (StopRequestPending()) {
            endedBy = static_cast<int>(WaitEnd::Stop);
        } else if (MonotonicNanoseconds() >= deadlineNanoseconds) {
            endedBy = static_cast<int>(WaitEnd::Deadline);
        }
        if (endedBy != static_cast<int>(WaitEnd::None)) {
            Handle(false);
        }
    }
    if (endedBy != static_cast<int>(WaitEnd::None)) {
        for (int i = 0; i < kWatchedDescriptors; ++i) {
            if (watched[i]) {
                shutdown(firstWatched + i, SHUT_RDWR);
            }
        }
    }
    errno = savedErrno;
}

void WatchOnly(int socket)
{
    firstWatched = socket;
    for (std::atomic<bool>& w : watched) {
        w = false;
    }
    watched[0] = socket >= 0;
}

// The lowest free descriptors, which the next sockets will take.
void WatchFreeDescriptors()
{
    firstWatched = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (firstWatched >= 0) {
        close(firstWatched);
    }
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        watched[i] = firstWatched >= 0 && (i == 0 || fcntl(firstWatched + i, F_GETFD) == -1);
    }
}

}  // namespace

Deadline::Deadline(int socket, Clock::time_point deadline)
{
    WatchOnly(socket);
    Arm(deadline);
}

Deadline::Deadline(Clock::time_point deadline)
{
    WatchFreeDescriptors();
    Arm(deadline);
}

// The timer signal is unblocked in case the process started with it blocked.
void Deadline::Arm(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    deadlineNanoseconds = MonotonicNanoseconds() + left.count();
    endedBy = static_cast<int>(WaitEnd::None);
    sigaction(SIGALRM, nullptr, &previousAction_);
    Handle(true);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask_);
    itimerval timer{};
    timer.it_interval.tv_usec = kTickMicroseconds;
    timer.it_value.tv_usec = kTickMicroseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
    // A stop that came before the first tick, or a deadline already past.
    CheckTheWait(SIGALRM);
}

Deadline::~Deadline()
{
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    sigaction(SIGALRM, &previousAction_, nullptr);
    WatchOnly(-1);
}

WaitEnd Deadline::ended() const { return static_cast<WaitEnd>(static_cast<int>(endedBy)); }

}  // namespace kelvara::x11
