#pragma once

#include <cstdint>

namespace kelvara {

// The wall-clock time of the user's time zone, the fields of Win32's SYSTEMTIME.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

enum class WaitResult {
    Stop,      // a stop was requested
    Event,     // the descriptor turned readable
    TimedOut,
};

// Waiting of a run that stays running, the requests to stop it, and the clock.
struct WaitCalls {
    // Turns the stop requests (SIGINT and SIGTERM; on Windows Ctrl+C,
    // Ctrl+Break and the console closing) from an end of the process into an
    // answer of WaitForSingleObject, and keeps a write to output that nobody
    // reads any more from ending it; false when that cannot be done. On
    // POSIX a write no longer waits for a reader either (a full pipe, a
    // terminal stopped with Ctrl+S): what standard output or error cannot
    // take at once fails with EAGAIN, and the line is lost.
    bool (*SetConsoleCtrlHandler)();
    // Opens, ahead of SetConsoleCtrlHandler and without changing anything
    // the run writes to yet, the run's own descriptions of standard output
    // and error that it puts in place; nullptr where it has none to open
    // (Windows).
    void (*OpenOwnOutput)();
    // Waits up to `milliseconds` without using the processor; true as soon as
    // a stop is requested, at once when one came before the call.
    bool (*WaitForSingleObject)(std::uint32_t milliseconds);
    // The same wait, which also ends when `descriptor` (unless -1) turns
    // readable; a stop wins over an event that comes with it.
    WaitResult (*MsgWaitForMultipleObjects)(std::uint32_t milliseconds, int descriptor);
    LocalTime (*GetLocalTime)();
    // Milliseconds of a clock that only goes forward, from an arbitrary start.
    std::uint64_t (*GetTickCount64)();
};

// The tables of the platform layers beside this file; a build links one.
extern const WaitCalls posixWaitCalls;
extern const WaitCalls win32WaitCalls;

}  // namespace kelvara
