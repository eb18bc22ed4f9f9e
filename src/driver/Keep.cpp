#include "driver/Keep.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "display/Monitors.h"
#include "display/RefusalReason.h"
#include "display/ScreenRamp.h"
#include "driver/ChosenScreen.h"

namespace kelvara {

namespace {

// Drivers, and Windows' own calibration loader, may put a ramp of their own
// on the screen a while after a display event (a mode set, a monitor turned
// on, a session unlocked): each event is followed by a check at once and
// another one this long after, or at the interval when that is shorter. It
// is also the least time between two checks (see Pace).
constexpr std::uint32_t kSettlingMilliseconds = 1000;

// The lines of a watch, each after the local time.
constexpr const char* kServerGone = "Display server gone: the Gamma Ramp can be kept no longer!";
constexpr const char* kMonitorGone = "Monitor gone: waiting for it to come back ";
constexpr const char* kMonitorBack = "Monitor back ";
constexpr const char* kRestored = "Gamma Ramp restored ";
constexpr const char* kNotRestored = "Could not restore Gamma Ramp to device!";
constexpr const char* kNoLongerHeld = "Gamma Ramp no longer held: the display took it away!";

enum class Watch {
    Holding,         // the screen holds the ramp, or was given it again
    RestoreFailing,  // the screen changed and would not take the ramp back
    Gone,            // the screen's gamma calls fail
};

struct KeepState {
    Watch watch = Watch::Holding;
    bool outputLost = false;      // and said so
    bool linesDropped = false;    // because the output could not take them at once
    bool droppedSaid = false;
};

// The output may go to a log: each line is flushed as it is printed. Output
// that can no longer be written (its reader gone, a full disk) is no reason
// to stop keeping the ramp. Nor is output that cannot take a line at once (a
// pipe nobody reads, a terminal stopped with Ctrl+S): that line is dropped,
// as no write may hold up a stop or a restore, and standard error says so
// once, as soon as it takes the line itself.
void FlushOutput(KeepState& state)
{
    // A line-buffered output (a terminal) fails in the print itself.
    const int printError = errno;
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    if (flushFailed || std::ferror(stdout) != 0) {
        const int error = flushFailed ? errno : printError;
        std::clearerr(stdout);
        if (error == EPIPE || error == ENOSPC || error == EBADF || error == EIO) {
            if (!state.outputLost) {
                state.outputLost = true;
                std::fprintf(stderr,
                             "kelvara: the output can no longer be written: the Gamma Ramp is kept all the same\n");
            }
        } else {
            state.linesDropped = true;
        }
    }
    if (state.linesDropped && !state.droppedSaid) {
        state.droppedSaid = std::fprintf(stderr, "kelvara: the output could not take every line at once: lines were "
                                                 "left out, and the Gamma Ramp is kept all the same\n") > 0;
        std::clearerr(stderr);
    }
}

void PrintStamped(const WaitCalls& wait, KeepState& state, const char* text)
{
    const LocalTime now = wait.GetLocalTime();
    errno = 0;
    std::printf("%04d-%02d-%02d %02d:%02d:%02d %s\r\n", now.year, now.month, now.day, now.hour, now.minute,
                now.second, text);
    FlushOutput(state);
}

// The display server answers whenever it can list its monitors, even none.
bool ServerAnswers(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    return display.EnumDisplayDevicesW(monitors);
}

enum class Presence { ServerGone, MonitorGone, MonitorThere };

// The default screen is there whenever the server answers.
Presence PresenceOf(const DisplayCalls& display, const std::optional<NarrowText>& monitorName)
{
    std::vector<MonitorInfo> monitors;
    if (!display.EnumDisplayDevicesW(monitors)) {
        return Presence::ServerGone;
    }
    const bool listed =
        std::ranges::any_of(monitors, [&](const MonitorInfo& m) { return DeviceNameOf(m) == monitorName; });
    return !monitorName || listed ? Presence::MonitorThere : Presence::MonitorGone;
}

enum class Checked {
    GoOn,
    Stopped,     // a stop request cut a call short
    ServerGone,  // the display server is gone
};

// A stop request ends any wait of a display call at once, which then fails:
// such a failure says nothing about the screen.
bool StopRequested(const WaitCalls& wait) { return wait.WaitForSingleObject(0); }

// With `reload`, the ramp is loaded anew even when the screen reads it back:
// after a session or power event the read-back may agree while the screen
// shows another; only a ramp that differed is reported restored.
Checked CheckOnce(const Platform& platform, std::optional<ScreenContext>& screen,
                  const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, bool reload, KeepState& state)
{
    if (!screen) {
        AcquireScreen(platform.display, monitorName, screen);
    }
    GammaRamp current;
    if (!ReadScreenRamp(*screen, current)) {
        screen.reset();
        const bool answers = ServerAnswers(platform.display);
        if (StopRequested(platform.wait)) {
            return Checked::Stopped;
        }
        if (!answers) {
            PrintStamped(platform.wait, state, kServerGone);
            return Checked::ServerGone;
        }
        if (state.watch != Watch::Gone) {
            PrintStamped(platform.wait, state, kMonitorGone);
            state.watch = Watch::Gone;
        }
        return Checked::GoOn;
    }
    if (state.watch == Watch::Gone) {
        PrintStamped(platform.wait, state, kMonitorBack);
        state.watch = Watch::Holding;
    }
    const bool agrees = RampsAgree(current, ramp);
    if (agrees && !reload) {
        state.watch = Watch::Holding;
    } else if (reload ? ReloadRamp(*screen, ramp) : ApplyRamp(*screen, ramp)) {
        if (!agrees) {
            PrintStamped(platform.wait, state, kRestored);
        }
        state.watch = Watch::Holding;
    } else if (StopRequested(platform.wait)) {
        return Checked::Stopped;
    } else if (state.watch != Watch::RestoreFailing) {
        PrintStamped(platform.wait, state, kNotRestored);
        ExplainRefusal(*screen, ramp);
        state.watch = Watch::RestoreFailing;
    }
    return Checked::GoOn;
}

// One check on a display that cannot read back. What it cannot read it
// cannot compare: while the screen holds the ramp, the ramp is set again
// without a word (a compositor may put its own table back unannounced, as
// wlroots does whenever another program's control ends). A screen that no
// longer holds it, or any screen on `reload`, is taken anew (the display may
// have taken the old one away for good, and a monitor that came back is a
// new one) and given the ramp.
Checked CheckHeldRamp(const Platform& platform, std::optional<ScreenContext>& screen,
                      const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, bool reload,
                      KeepState& state)
{
    if (!reload && screen && platform.display.HoldsRamp(screen->handle()) && ApplyRamp(*screen, ramp)) {
        return Checked::GoOn;
    }
    screen.reset();
    AcquireScreen(platform.display, monitorName, screen);
    if (ApplyRamp(*screen, ramp)) {
        if (state.watch == Watch::Gone) {
            PrintStamped(platform.wait, state, kMonitorBack);
        }
        PrintStamped(platform.wait, state, kRestored);
        state.watch = Watch::Holding;
        return Checked::GoOn;
    }
    screen.reset();
    const Presence presence = PresenceOf(platform.display, monitorName);
    if (StopRequested(platform.wait)) {
        return Checked::Stopped;
    }
    switch (presence) {
    case Presence::ServerGone:
        PrintStamped(platform.wait, state, kServerGone);
        return Checked::ServerGone;
    case Presence::MonitorGone:
        if (state.watch != Watch::Gone) {
            PrintStamped(platform.wait, state, kMonitorGone);
            state.watch = Watch::Gone;
        }
        break;
    case Presence::MonitorThere:
        if (state.watch != Watch::RestoreFailing) {
            PrintStamped(platform.wait, state, kNotRestored);
            state.watch = Watch::RestoreFailing;
        }
        break;
    }
    return Checked::GoOn;
}

struct Awaited {
    WaitResult result;
    bool sessionEvent;  // among the events: a session unlocked or the system resumed
    bool serverGone;    // the events could not be taken in
};

// Waits for the interval, a stop, or the display's events, which are taken
// in at once.
Awaited AwaitCheck(const Platform& platform, std::uint32_t milliseconds)
{
    const WaitResult waited =
        platform.wait.MsgWaitForMultipleObjects(milliseconds, platform.display.GetEventDescriptor());
    if (waited != WaitResult::Event) {
        return {waited, false, false};
    }
    const bool gone = platform.display.DispatchEvents() == ServerState::gone;
    if (gone && StopRequested(platform.wait)) {
        return {WaitResult::Stop, false, false};
    }
    return {WaitResult::Event, platform.display.TookSessionEvent() == SessionEvent::unlockedOrResumed, gone};
}

// When the checks come. An event is checked at once, and again after the
// settling time; but checks are at least the settling time apart however
// many events come (a compositor or a service may send thousands a second):
// an event within it is checked at its end, and its end is checked again
// after another settling time. The interval's check comes when a settling
// time has passed without events.
struct Pace {
    std::uint64_t lastCheck;       // when the last check ended (the first load counts as one)
    bool settling = false;         // the next check is the settling time after the last one
    bool eventsSince = false;      // events came since the last check
    bool sessionSince = false;     // a session or power event among them
    bool sessionSettling = false;  // the checks that settle a session or power event load the ramp anew
};

}  // namespace

std::optional<NarrowText> DefaultKeepMonitor(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    if (!display.EnumDisplayDevicesW(monitors) || monitors.empty()) {
        return std::nullopt;
    }
    return DeviceNameOf(OrderMonitors(std::move(monitors)).front());
}

int KeepRamp(const Platform& platform, std::optional<ScreenContext>& screen,
             const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, std::uint32_t intervalMilliseconds)
{
    KeepState state;
    FlushOutput(state);
    if (platform.display.SystemLoadsCalibration() == CalibrationLoader::system) {
        std::fprintf(stderr, "kelvara: Windows' calibration management is on: Windows will load its own calibration "
                             "at sign-in and unlock, and Kelvara will restore its Gamma Ramp after it\n");
    }
    if (screen) {
        WarnOfAdvancedColor(*screen);
    }
    const auto check = platform.display.can.readsBack ? CheckOnce : CheckHeldRamp;
    const std::uint32_t settling = std::min(kSettlingMilliseconds, intervalMilliseconds);
    Pace pace{.lastCheck = platform.wait.GetTickCount64()};
    // Without read-back, what the display said during the load itself (the
    // output gone before the set was answered) comes with no event to wait for.
    bool checkNow = !platform.display.can.readsBack && !platform.display.HoldsRamp(screen->handle());
    for (;;) {
        bool atEvent = false;
        const std::uint64_t due =
            pace.lastCheck + (pace.settling || pace.eventsSince ? settling : intervalMilliseconds);
        const std::uint64_t now = platform.wait.GetTickCount64();
        if (!checkNow && due > now) {
            const Awaited awaited = AwaitCheck(platform, static_cast<std::uint32_t>(due - now));
            if (awaited.result == WaitResult::Stop) {
                return 0;
            }
            if (awaited.result == WaitResult::Event) {
                pace.eventsSince = true;
                pace.sessionSince |= awaited.sessionEvent;
                pace.sessionSettling |= awaited.sessionEvent;
                // A display that is gone is told at once: its descriptor would wake every wait.
                if (!awaited.serverGone && platform.wait.GetTickCount64() - pace.lastCheck < settling) {
                    continue;
                }
                atEvent = true;
            }
        }
        checkNow = false;
        const bool reload = pace.sessionSince || (!atEvent && pace.sessionSettling);
        const Checked checked = check(platform, screen, monitorName, ramp, reload, state);
        FlushOutput(state);
        switch (checked) {
        case Checked::GoOn:
            break;
        case Checked::Stopped:
            return 0;
        case Checked::ServerGone:
            return 1;
        }
        pace.lastCheck = platform.wait.GetTickCount64();
        pace.settling = pace.eventsSince;
        pace.sessionSettling &= pace.eventsSince;
        pace.eventsSince = false;
        pace.sessionSince = false;
    }
}

bool TakeStopRequests(const WaitCalls& wait)
{
    if (!wait.SetConsoleCtrlHandler()) {
        std::printf("Could not install the stop handler (Ctrl+C, SIGTERM)!\r\n");
        return false;
    }
    return true;
}

int HoldRamp(const Platform& platform, const ScreenContext& screen)
{
    if (!TakeStopRequests(platform.wait)) {
        return 1;
    }
    KeepState state;
    FlushOutput(state);
    // Without read-back the hold is known from the display's events, and
    // those it sent during the set itself (the output gone before the set was
    // answered) were taken in then: no event would come to wake the wait.
    if (!platform.display.can.readsBack && !platform.display.HoldsRamp(screen.handle())) {
        PrintStamped(platform.wait, state, kNoLongerHeld);
        return 1;
    }
    constexpr std::uint32_t kHour = 3'600'000;
    for (;;) {
        const WaitResult waited =
            platform.wait.MsgWaitForMultipleObjects(kHour, platform.display.GetEventDescriptor());
        if (waited == WaitResult::Stop) {
            return 0;
        }
        if (waited != WaitResult::Event) {
            continue;
        }
        const bool answers = platform.display.DispatchEvents() == ServerState::answering;
        if (StopRequested(platform.wait)) {
            return 0;
        }
        if (!answers) {
            PrintStamped(platform.wait, state, kServerGone);
            return 1;
        }
        // A stop that came while the display was asked ends the hold as any stop does.
        const bool held = platform.display.HoldsRamp(screen.handle());
        if (StopRequested(platform.wait)) {
            return 0;
        }
        if (!held) {
            PrintStamped(platform.wait, state, kNoLongerHeld);
            return 1;
        }
    }
}

}  // namespace kelvara
