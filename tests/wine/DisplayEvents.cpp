// The Win32 display events alone: the window that win32DisplayCalls makes
// for its events, and the wait on its messages. Each message of the table is
// posted to the window (Wine sends no resume, no unlock and no end of the
// session), the wait must end on it and the dispatch must tell whether it
// was a session or power event, and whether it requested a stop (which is
// then taken back for the next message); one line each: "NAME: event",
// then " session", " stop" as they came, or "NAME: no event". The window
// must outlive a request to close. Last, a wait without a message must run
// to its end.
#include <windows.h>
#include <wtsapi32.h>

#include <cstdio>

#include "display/win32/DisplayCallsWin32.h"
#include "display/win32/DisplayEventsWin32.h"
#include "driver/WaitCalls.h"

namespace {

struct Message {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

const Message kMessages[] = {
    {"display change", WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)},
    {"resume automatic", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0},
    {"resume suspend", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0},
    {"suspend", WM_POWERBROADCAST, PBT_APMSUSPEND, 0},
    {"session unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0},
    {"session lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0},
    {"close", WM_CLOSE, 0, 0},
    {"session ending", WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF},
    {"session going on", WM_ENDSESSION, FALSE, 0},
};

const char* Outcome(kelvara::WaitResult waited)
{
    switch (waited) {
    case kelvara::WaitResult::Event:
        return "event";
    case kelvara::WaitResult::Stop:
        return "stop";
    case kelvara::WaitResult::TimedOut:
        break;
    }
    return "no event";
}

}  // namespace

int wmain()
{
    const kelvara::DisplayCalls& display = kelvara::win32DisplayCalls;
    const kelvara::WaitCalls& wait = kelvara::win32WaitCalls;
    if (!wait.SetConsoleCtrlHandler()) {
        std::printf("no stop handler\n");
        return 1;
    }
    const int descriptor = display.GetEventDescriptor();
    std::printf("descriptor %d\n", descriptor);
    const HWND window = kelvara::DisplayEventWindow();
    if (window == nullptr || IsWindowVisible(window)) {
        std::printf("no hidden window\n");
        return 1;
    }
    for (const Message& m : kMessages) {
        PostMessageW(window, m.message, m.wParam, m.lParam);
        const kelvara::WaitResult waited = wait.MsgWaitForMultipleObjects(5000, descriptor);
        const bool dispatched =
            waited == kelvara::WaitResult::Event && display.DispatchEvents() == kelvara::ServerState::answering;
        const bool session = dispatched && display.TookSessionEvent() == kelvara::SessionEvent::unlockedOrResumed;
        const bool stop = wait.WaitForSingleObject(0);
        ResetEvent(kelvara::StopRequestEvent());
        std::printf("%s: %s%s%s\n", m.name, Outcome(waited), session ? " session" : "", stop ? " stop" : "");
    }
    if (!IsWindow(window)) {
        std::printf("the window is gone\n");
        return 1;
    }
    std::printf("nothing: %s\n", Outcome(wait.MsgWaitForMultipleObjects(300, descriptor)));
    return 0;
}
