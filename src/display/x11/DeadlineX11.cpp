#include "display/x11/DeadlineX11.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "display/posix/StopRequestPosix.h"

namespace kelvara::x11 {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
// Well under the second within which a stop request is obeyed.
constexpr std::int64_t kTickNanoseconds = 100'000'000;
// Once a wait has ended, the ticks come this often until it returns: each
// shuts the sockets down again (the connect's socket may be made after the
// first), and they cut short what they interrupt.
constexpr std::int64_t kEndedTickNanoseconds = 5'000'000;

// What the handler reads and writes: lock-free atomics, which a signal
// handler may use. `waiting` is set last when a wait begins and first
// cleared when it ends; the handler clears `tickPending` before it looks
// at `waiting`. So a wait that finds a tick pending is seen by that tick.
constexpr int kWatchedDescriptors = 16;
std::atomic<int> firstWatched = -1;
std::atomic<bool> watched[kWatchedDescriptors];
std::atomic<std::int64_t> deadlineNanoseconds = 0;
std::atomic<bool> waiting = false;
std::atomic<bool> tickPending = false;
std::atomic<std::int64_t> tickDue = 0;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<std::int64_t>::is_always_lock_free);
volatile std::sig_atomic_t endedBy = static_cast<int>(WaitEnd::None);

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

// A real-time signal that nothing else in the process uses.
int TickSignal() { return SIGRTMIN; }

void Tick(int);

// Until the wait ends the ticks restart what they interrupt, so that a
// connect() in progress goes on; from then on they cut it short.
void HandleTicks(bool restart)
{
    struct sigaction action {};
    action.sa_handler = Tick;
    action.sa_flags = restart ? SA_RESTART : 0;
    sigemptyset(&action.sa_mask);
    sigaction(TickSignal(), &action, nullptr);
}

// The one-shot timer, made with its handler at the first wait of the run.
// The tick's signal is unblocked in case the process started with it blocked.
class TickTimer {
public:
    TickTimer()
    {
        HandleTicks(true);
        sigset_t tick;
        sigemptyset(&tick);
        sigaddset(&tick, TickSignal());
        pthread_sigmask(SIG_UNBLOCK, &tick, nullptr);
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = TickSignal();
        made_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    }
    ~TickTimer()
    {
        if (made_) {
            timer_delete(timer_);
        }
    }
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    bool made() const { return made_; }
    timer_t timer() const { return timer_; }

private:
    timer_t timer_{};
    bool made_ = false;
};

// Set before the first tick can come, and never changed after.
std::atomic<TickTimer*> tickTimer = nullptr;

TickTimer* MadeTimer()
{
    static TickTimer timer;
    if (timer.made()) {
        tickTimer = &timer;
    }
    return timer.made() ? &timer : nullptr;
}

// At an absolute time; one already past ticks at once.
void ArmTick(std::int64_t due)
{
    TickTimer* timer = tickTimer;
    if (timer == nullptr) {
        return;
    }
    tickDue = due;
    tickPending = true;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(due / kNanosecondsPerSecond);
    expiry.it_value.tv_nsec = static_cast<long>(due % kNanosecondsPerSecond);
    if (timer_settime(timer->timer(), TIMER_ABSTIME, &expiry, nullptr) != 0) {
        tickPending = false;
    }
}

void ShutWatchedDown()
{
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        if (watched[i]) {
            shutdown(firstWatched + i, SHUT_RDWR);
        }
    }
}

void Tick(int)
{
    const int savedErrno = errno;
    tickPending = false;
    if (waiting) {
        const std::int64_t now = MonotonicNanoseconds();
        if (endedBy == static_cast<int>(WaitEnd::None)) {
            if (StopRequestPending()) {
                endedBy = static_cast<int>(WaitEnd::Stop);
            } else if (now >= deadlineNanoseconds) {
                endedBy = static_cast<int>(WaitEnd::Deadline);
            }
            if (endedBy != static_cast<int>(WaitEnd::None)) {
                HandleTicks(false);
            }
        }
        if (endedBy != static_cast<int>(WaitEnd::None)) {
            ShutWatchedDown();
            ArmTick(now + kEndedTickNanoseconds);
        } else {
            ArmTick(std::min<std::int64_t>(deadlineNanoseconds, now + kTickNanoseconds));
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

// The lowest free descriptor, which the next socket will take, and the free
// ones after it: a poll marks the descriptors that are not open POLLNVAL.
void WatchFreeDescriptors()
{
    const int lowest = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    firstWatched = lowest;
    if (lowest < 0) {
        WatchOnly(-1);
        return;
    }
    close(lowest);
    pollfd probes[kWatchedDescriptors];
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        probes[i] = {lowest + i, 0, 0};
    }
    const bool probed = poll(probes, kWatchedDescriptors, 0) >= 0;
    for (int i = 0; i < kWatchedDescriptors; ++i) {
        watched[i] = i == 0 || (probed && (probes[i].revents & POLLNVAL) != 0);
    }
}

// The deadline as CLOCK_MONOTONIC's nanoseconds, whatever the steady clock counts from.
std::int64_t MonotonicDeadline(WaitBound::Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - WaitBound::Clock::now());
    return MonotonicNanoseconds() + left.count();
}

void BeginWait(WaitBound::Clock::time_point deadline)
{
    const std::int64_t due = MonotonicDeadline(deadline);
    deadlineNanoseconds = due;
    endedBy = static_cast<int>(WaitEnd::None);
    waiting = true;
    if (MadeTimer() == nullptr) {
        return;
    }
    // A tick pending from an earlier wait of this call serves this one too.
    if (!tickPending || tickDue > due) {
        ArmTick(std::min<std::int64_t>(due, MonotonicNanoseconds() + kTickNanoseconds));
    }
}

}  // namespace

WaitBound::WaitBound(int socket, Clock::time_point deadline)
{
    WatchOnly(socket);
    BeginWait(deadline);
}

WaitBound::WaitBound(Clock::time_point deadline)
{
    WatchFreeDescriptors();
    BeginWait(deadline);
}

// The tick is left to lapse: a wait that follows within the call needs it.
WaitBound::~WaitBound()
{
    waiting = false;
    if (endedBy != static_cast<int>(WaitEnd::None)) {
        HandleTicks(true);
    }
}

WaitEnd WaitBound::ended() const { return static_cast<WaitEnd>(static_cast<int>(endedBy)); }

DisplayCallScope::~DisplayCallScope()
{
    TickTimer* timer = tickTimer;
    if (timer != nullptr && tickPending) {
        tickPending = false;
        const itimerspec off{};
        timer_settime(timer->timer(), 0, &off, nullptr);
    }
}

}  // namespace kelvara::x11
