#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/WaitCalls.h"

namespace kelvara::fake {

// Waits that take no time: each runs the next of `intervals` (what happens
// on the display meanwhile) and answers that no stop came; the wait after the
// last one answers a stop. The clocks move on by each wait's milliseconds. A
// wait of 0 ms only asks whether a stop came: it answers `stopPending`, which
// an interval sets for a stop that comes while the display is asked.
struct FakeWait {
    bool handlerFails = false;  // SetConsoleCtrlHandler answers false
    std::vector<std::function<void()>> intervals;
    bool stopPending = false;
    // Set by an interval: its wait ends on the display's descriptor instead
    // (MsgWaitForMultipleObjects), and is then cleared.
    bool displayEvent = false;
    // With displayEvent: the wait ends on the event this many milliseconds
    // in, when that is before its end; then cleared.
    std::uint32_t eventAfterMilliseconds = 0;
    LocalTime start{2026, 12, 18, 14, 3, 1};  // the clock before the first wait; days do not roll over

    bool handlerInstalled = false;
    int ownOutputOpens = 0;  // OpenOwnOutput calls
    bool waitedWithoutHandler = false;
    std::vector<std::uint32_t> waits;  // the milliseconds asked for, stop included; not the 0 ms asks
    int stopAsks = 0;                  // the 0 ms waits
    std::vector<int> descriptors;      // those that MsgWaitForMultipleObjects watched, one per wait
    std::uint64_t elapsedMilliseconds = 0;
};

// Reset to its defaults before each test.
FakeWait& Wait();

extern const WaitCalls fakeWaitCalls;

}  // namespace kelvara::fake
