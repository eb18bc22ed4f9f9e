#include "fakes/FakeWaitCalls.h"

#include <algorithm>
#include <utility>

namespace kelvara::fake {

namespace {

bool FakeSetConsoleCtrlHandler()
{
    Wait().handlerInstalled = !Wait().handlerFails;
    return Wait().handlerInstalled;
}

void FakeOpenOwnOutput() { ++Wait().ownOutputOpens; }

WaitResult FakeMsgWaitForMultipleObjects(std::uint32_t milliseconds, int descriptor)
{
    FakeWait& wait = Wait();
    wait.waitedWithoutHandler |= !wait.handlerInstalled;
    if (milliseconds == 0) {
        ++wait.stopAsks;
        return wait.stopPending ? WaitResult::Stop : WaitResult::TimedOut;
    }
    wait.descriptors.push_back(descriptor);
    if (wait.stopPending) {
        wait.waits.push_back(milliseconds);
        return WaitResult::Stop;
    }
    const std::size_t index = wait.waits.size();
    wait.waits.push_back(milliseconds);
    if (index >= wait.intervals.size()) {
        wait.elapsedMilliseconds += milliseconds;
        return WaitResult::Stop;
    }
    wait.intervals[index]();
    const bool event = wait.displayEvent && descriptor >= 0;
    const std::uint32_t early = std::exchange(wait.eventAfterMilliseconds, 0);
    wait.elapsedMilliseconds += event && early > 0 ? std::min(early, milliseconds) : milliseconds;
    if (event) {
        wait.displayEvent = false;
        return WaitResult::Event;
    }
    return WaitResult::TimedOut;
}

bool FakeWaitForSingleObject(std::uint32_t milliseconds)
{
    return FakeMsgWaitForMultipleObjects(milliseconds, -1) == WaitResult::Stop;
}

LocalTime FakeGetLocalTime()
{
    const FakeWait& wait = Wait();
    LocalTime now = wait.start;
    const auto seconds = static_cast<int>(now.second + wait.elapsedMilliseconds / 1000);
    now.second = seconds % 60;
    const int minutes = now.minute + seconds / 60;
    now.minute = minutes % 60;
    now.hour += minutes / 60;
    return now;
}

std::uint64_t FakeGetTickCount64() { return Wait().elapsedMilliseconds; }

}  // namespace

FakeWait& Wait()
{
    static FakeWait wait;
    return wait;
}

const WaitCalls fakeWaitCalls = {
    .SetConsoleCtrlHandler = FakeSetConsoleCtrlHandler,
    .OpenOwnOutput = FakeOpenOwnOutput,
    .WaitForSingleObject = FakeWaitForSingleObject,
    .MsgWaitForMultipleObjects = FakeMsgWaitForMultipleObjects,
    .GetLocalTime = FakeGetLocalTime,
    .GetTickCount64 = FakeGetTickCount64,
};

}  // namespace kelvara::fake
