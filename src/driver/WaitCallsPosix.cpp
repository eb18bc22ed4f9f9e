// Waiting on POSIX: SIGINT and SIGTERM stay blocked and are taken through a
// signalfd, so that a stop that comes between two waits is kept pending for
// the next one and no handler runs inside other code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "driver/WaitCalls.h"

namespace kelvara {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

int stopDescriptor = -1;

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

// The flags of a description shared with other processes that was made
// non-blocking, to be put back as the run ends; -1 for one left alone.
int sharedFlags[3] = {-1, -1, -1};

// Lines still buffered are tried once more without blocking, and what the
// output cannot take is dropped, before the others get their description
// back as they left it.
void GiveBackSharedDescriptions()
{
    std::fflush(stdout);
    for (int descriptor = 1; descriptor < 3; ++descriptor) {
        if (sharedFlags[descriptor] != -1) {
            fcntl(descriptor, F_SETFL, sharedFlags[descriptor]);
        }
    }
}

// Pipes and terminals make a writer wait for their reader; files and
// devices do not. Such an output is opened anew, a description of the run's
// own: the one it inherited it shares with the shell, which must not find
// its terminal non-blocking. -1 where none is needed or it cannot be opened
// (a socket cannot be opened anew).
int OpenOwnDescriptionOf(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || (!S_ISFIFO(status.st_mode) && isatty(descriptor) != 1)) {
        return -1;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Standard output's and error's own descriptions opened ahead, to be put in
// place when the run stays; those of a run that did not stay are closed as
// it ends.
struct OwnOutput {
    int descriptors[3] = {-1, -1, -1};
    OwnOutput() = default;
    OwnOutput(const OwnOutput&) = delete;
    OwnOutput& operator=(const OwnOutput&) = delete;
    ~OwnOutput()
    {
        for (const int descriptor : descriptors) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
    }
} ownAhead;

// The first open of a path under /proc/self costs a run as much as a round
// trip to a compositor: done while one works, it costs nothing.
void PosixOpenOwnOutput()
{
    for (int descriptor = 1; descriptor < 3; ++descriptor) {
        if (ownAhead.descriptors[descriptor] == -1) {
            ownAhead.descriptors[descriptor] = OpenOwnDescriptionOf(descriptor);
        }
    }
}

// An output of the run's own replaces the inherited one. A socket (the
// journal's), or a pipe that could not be opened anew, has its shared
// description made non-blocking until the run ends.
void StopWaitingForTheReaderOf(int descriptor)
{
    const int own = ownAhead.descriptors[descriptor] >= 0 ? std::exchange(ownAhead.descriptors[descriptor], -1)
                                                          : OpenOwnDescriptionOf(descriptor);
    if (own >= 0) {
        dup2(own, descriptor);
        close(own);
        return;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode))) {
        return;
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags != -1 && (flags & O_NONBLOCK) == 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0) {
        if (sharedFlags[1] == -1 && sharedFlags[2] == -1) {
            std::atexit(GiveBackSharedDescriptions);
        }
        sharedFlags[descriptor] = flags;
    }
}

// A run that stays running outlives the reader of its output as well: with
// SIGPIPE ignored, a write to a pipe nobody reads fails instead of ending it.
// And from the moment a stop no longer ends the process, no write may hold
// it either: standard output and error no longer wait for their reader, and
// what they cannot take at once fails as on a full disk.
bool PosixSetConsoleCtrlHandler()
{
    const sigset_t signals = StopSignals();
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0 || signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        return false;
    }
    stopDescriptor = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    StopWaitingForTheReaderOf(STDOUT_FILENO);
    StopWaitingForTheReaderOf(STDERR_FILENO);
    return stopDescriptor >= 0;
}

// Takes one pending stop request.
bool TakeStop()
{
    signalfd_siginfo taken{};
    return read(stopDescriptor, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken);
}

// Linux cuts poll short with EINTR when the process is stopped and continued
// (SIGSTOP, SIGCONT); the wait then goes on to its deadline.
WaitResult PosixMsgWaitForMultipleObjects(std::uint32_t milliseconds, int descriptor)
{
    const std::int64_t deadline = MonotonicNanoseconds() + std::int64_t{milliseconds} * 1'000'000;
    for (;;) {
        pollfd waits[] = {{stopDescriptor, POLLIN, 0}, {descriptor, POLLIN, 0}};
        const std::int64_t left = deadline - MonotonicNanoseconds();
        // Rounded up, so that a wait never ends early.
        const int timeout = left > 0 ? static_cast<int>((left + 999'999) / 1'000'000) : 0;
        const int ready = poll(waits, descriptor >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) {
            return WaitResult::TimedOut;
        }
        if (ready > 0 && waits[0].revents != 0 && TakeStop()) {
            return WaitResult::Stop;
        }
        if (ready > 0 && descriptor >= 0 && waits[1].revents != 0) {
            return WaitResult::Event;
        }
        if (ready == 0 && left <= 0) {
            return WaitResult::TimedOut;
        }
    }
}

bool PosixWaitForSingleObject(std::uint32_t milliseconds)
{
    return PosixMsgWaitForMultipleObjects(milliseconds, -1) == WaitResult::Stop;
}

LocalTime PosixGetLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::uint64_t PosixGetTickCount64() { return static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000); }

}  // namespace

const WaitCalls posixWaitCalls = {
    .SetConsoleCtrlHandler = PosixSetConsoleCtrlHandler,
    .OpenOwnOutput = PosixOpenOwnOutput,
    .WaitForSingleObject = PosixWaitForSingleObject,
    .MsgWaitForMultipleObjects = PosixMsgWaitForMultipleObjects,
    .GetLocalTime = PosixGetLocalTime,
    .GetTickCount64 = PosixGetTickCount64,
};

}  // namespace kelvara
