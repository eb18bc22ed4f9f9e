// The window that hears the display's events (USER32) and the session's
// (WTSAPI32). It is a top-level window that is never shown, not a
// message-only one (HWND_MESSAGE): those receive no broadcast, and
// WM_DISPLAYCHANGE and WM_POWERBROADCAST are broadcasts.
#include <windows.h>
#include <wtsapi32.h>

#include <utility>

#include "display/win32/DisplayEventsWin32.h"

namespace kelvara {

namespace {

bool sessionEvent = false;

// taskkill without /F asks the process's windows to close (WM_CLOSE), and
// the end of the session ends it once WM_ENDSESSION is answered: both are
// stop requests, and the window stays to hear the display's events.
LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        SetEvent(StopRequestEvent());
        return 0;
    case WM_ENDSESSION:
        if (wParam == TRUE) {
            SetEvent(StopRequestEvent());
        }
        return 0;
    case WM_POWERBROADCAST:
        sessionEvent |= wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND;
        return TRUE;
    case WM_WTSSESSION_CHANGE:
        sessionEvent |= wParam == WTS_SESSION_UNLOCK;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Windows without Terminal Services (or Wine) may refuse the session's
// notifications: the window then hears the display and the power events alone.
class EventWindow {
public:
    EventWindow()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = OnMessage;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        if (RegisterClassExW(&windowClass) == 0) {
            return;
        }
        window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Kelvara", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
        sessionNotified_ = window_ != nullptr && WTSRegisterSessionNotification(window_, NOTIFY_FOR_THIS_SESSION);
    }
    ~EventWindow()
    {
        if (sessionNotified_) {
            WTSUnRegisterSessionNotification(window_);
        }
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
    }
    EventWindow(const EventWindow&) = delete;
    EventWindow& operator=(const EventWindow&) = delete;

    HWND window() const { return window_; }

private:
    static constexpr const wchar_t* kClassName = L"KelvaraDisplayEvents";
    HWND window_ = nullptr;
    bool sessionNotified_ = false;
};

EventWindow* madeWindow = nullptr;

}  // namespace

HANDLE StopRequestEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

bool WatchDisplayEvents()
{
    static EventWindow window;
    madeWindow = &window;
    return window.window() != nullptr;
}

void DispatchThreadMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool TakeSessionEvent() { return std::exchange(sessionEvent, false); }

HWND DisplayEventWindow() { return madeWindow != nullptr ? madeWindow->window() : nullptr; }

}  // namespace kelvara
