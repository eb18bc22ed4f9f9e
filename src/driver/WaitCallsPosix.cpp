// Waiting on POSIX: SIGINT and SIGTERM stay blocked and are taken by
// sigtimedwait, so that a stop that comes between two waits is kept pending
// for the next one and no handler runs inside other code.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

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

std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

// A run that stays running outlives the reader of its output as well: with
// SIGPIPE ignored, a write to a pipe nobody reads fails instead of ending it.
bool PosixSetConsoleCtrlHandler()
{
    const sigset_t signals = StopSignals();
    return sigprocmask(SIG_BLOCK, &signals, nullptr) == 0 && signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

// Linux cuts sigtimedwait short with EINTR when the process is stopped and
// continued (SIGSTOP, SIGCONT); the wait then goes on to its deadline.
bool PosixWaitForSingleObject(std::uint32_t milliseconds)
{
    const sigset_t signals = StopSignals();
    const std::int64_t deadline = MonotonicNanoseconds() + std::int64_t{milliseconds} * 1'000'000;
    for (;;) {
        std::int64_t left = deadline - MonotonicNanoseconds();
        if (left < 0) {
            left = 0;
        }
        const timespec timeout{static_cast<time_t>(left / kNanosecondsPerSecond),
                               static_cast<long>(left % kNanosecondsPerSecond)};
        if (sigtimedwait(&signals, nullptr, &timeout) > 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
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

}  // namespace

const WaitCalls posixWaitCalls = {PosixSetConsoleCtrlHandler, PosixWaitForSingleObject, PosixGetLocalTime};

}  // namespace kelvara
