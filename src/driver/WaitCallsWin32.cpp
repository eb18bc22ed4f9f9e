// Waiting on Win32: the console control handler sets an event that the wait
// watches. The handler runs on a thread of its own that Windows starts for
// each control event.
#include <windows.h>

#include <cstdint>

#include "display/win32/DisplayEventsWin32.h"
#include "driver/WaitCalls.h"

namespace kelvara {

namespace {

HANDLE stopEvent = nullptr;  // set by the console's control handler and the display's event window

BOOL WINAPI OnConsoleControl(DWORD controlType)
{
    switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(stopEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Windows ends the process as soon as this returns, with a status of
        // its own; waiting here lets the run end it first, with status 0.
        // Windows gives the handler 5 s; the wait wakes at once.
        SetEvent(stopEvent);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

bool Win32SetConsoleCtrlHandler()
{
    stopEvent = StopRequestEvent();
    return stopEvent != nullptr && ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Win32WaitForSingleObject(std::uint32_t milliseconds)
{
    return ::WaitForSingleObject(stopEvent, milliseconds) == WAIT_OBJECT_0;
}

// A display backend of Windows has its events come as messages of the
// thread: any descriptor but -1 stands for them. The stop event comes first,
// so that a stop wins over messages that came with it.
WaitResult Win32MsgWaitForMultipleObjects(std::uint32_t milliseconds, int descriptor)
{
    if (descriptor == -1) {
        return Win32WaitForSingleObject(milliseconds) ? WaitResult::Stop : WaitResult::TimedOut;
    }
    switch (MsgWaitForMultipleObjectsEx(1, &stopEvent, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE)) {
    case WAIT_OBJECT_0:
        return WaitResult::Stop;
    case WAIT_OBJECT_0 + 1:
        return WaitResult::Event;
    default:
        return WaitResult::TimedOut;
    }
}

LocalTime Win32GetLocalTime()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::uint64_t Win32GetTickCount64() { return ::GetTickCount64(); }

}  // namespace

const WaitCalls win32WaitCalls = {
    .SetConsoleCtrlHandler = Win32SetConsoleCtrlHandler,
    .OpenOwnOutput = nullptr,
    .WaitForSingleObject = Win32WaitForSingleObject,
    .MsgWaitForMultipleObjects = Win32MsgWaitForMultipleObjects,
    .GetLocalTime = Win32GetLocalTime,
    .GetTickCount64 = Win32GetTickCount64,
};

}  // namespace kelvara
