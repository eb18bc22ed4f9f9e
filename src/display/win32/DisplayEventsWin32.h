#pragma once

#include <windows.h>

namespace kelvara {

// The display's events on Windows come as messages to a window of the run's
// own, on the thread that waits for them (the run's only one): a display
// mode or layout changed (WM_DISPLAYCHANGE), the system resumed
// (WM_POWERBROADCAST) or the session was unlocked (WM_WTSSESSION_CHANGE).
// The window is made at the first call; false when it cannot be made.
bool WatchDisplayEvents();

// The event that a stop request sets, made at the first call; manual
// reset, as a stop stays requested. The console's control handler sets it,
// and so does the window on WM_CLOSE (taskkill without /F) and WM_ENDSESSION.
// Null when it cannot be made.
HANDLE StopRequestEvent();

// Handles the messages that have come to the thread, without waiting.
void DispatchThreadMessages();

// Whether the system resumed or the session was unlocked since the last call.
bool TakeSessionEvent();

// The window, null before WatchDisplayEvents made it: the Wine tests post it
// the messages that Wine never sends.
HWND DisplayEventWindow();

}  // namespace kelvara
