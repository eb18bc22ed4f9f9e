#include "driver/Keep.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "display/Monitors.h"
#include "display/ScreenRamp.h"
#include "driver/ChosenScreen.h"

namespace kelvara {

namespace {

enum class Watch {
    Holding,         // the screen holds the ramp, or was given it again
    RestoreFailing,  // the screen changed and would not take the ramp back
    Gone,            // the screen's gamma calls fail
};

struct KeepState {
    Watch watch = Watch::Holding;
    bool outputLost = false;  // and said so
};

// The output may go to a log: each line is flushed as it is printed. Output
// that can no longer be written (its reader gone, a full disk) is no reason
// to stop keeping the ramp.
void FlushOutput(KeepState& state)
{
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && !state.outputLost) {
        state.outputLost = true;
        std::fprintf(stderr, "kelvara: the output can no longer be written: the Gamma Ramp is kept all the same\n");
    }
}

void PrintStamped(const WaitCalls& wait, KeepState& state, const char* text)
{
    const LocalTime now = wait.GetLocalTime();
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
    const bool listed = std::ranges::any_of(monitors, [&](const MonitorInfo& m) { return m.name == monitorName; });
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

Checked CheckOnce(const Platform& platform, std::optional<ScreenContext>& screen,
                  const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, KeepState& state)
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
            PrintStamped(platform.wait, state, "Display server gone: the Gamma Ramp can be kept no longer!");
            return Checked::ServerGone;
        }
        if (state.watch != Watch::Gone) {
            PrintStamped(platform.wait, state, "Monitor gone: waiting for it to come back ");
            state.watch = Watch::Gone;
        }
        return Checked::GoOn;
    }
    if (state.watch == Watch::Gone) {
        PrintStamped(platform.wait, state, "Monitor back ");
        state.watch = Watch::Holding;
    }
    if (RampsAgree(current, ramp)) {
        state.watch = Watch::Holding;
    } else if (ApplyRamp(*screen, ramp)) {
        PrintStamped(platform.wait, state, "Gamma Ramp restored ");
        state.watch = Watch::Holding;
    } else if (StopRequested(platform.wait)) {
        return Checked::Stopped;
    } else if (state.watch != Watch::RestoreFailing) {
        PrintStamped(platform.wait, state, "Could not restore Gamma Ramp to device!");
        state.watch = Watch::RestoreFailing;
    }
    return Checked::GoOn;
}

// One check on a display that cannot read back: the ramp is loaded again
// whenever the display no longer holds it, and a monitor that came back is a
// new screen.
Checked CheckHeldRamp(const Platform& platform, std::optional<ScreenContext>& screen,
                      const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, KeepState& state)
{
    if (!screen) {
        AcquireScreen(platform.display, monitorName, screen);
    }
    if (platform.display.HoldsRamp(screen->handle())) {
        return Checked::GoOn;
    }
    if (ApplyRamp(*screen, ramp)) {
        if (state.watch == Watch::Gone) {
            PrintStamped(platform.wait, state, "Monitor back ");
        }
        PrintStamped(platform.wait, state, "Gamma Ramp restored ");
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
        PrintStamped(platform.wait, state, "Display server gone: the Gamma Ramp can be kept no longer!");
        return Checked::ServerGone;
    case Presence::MonitorGone:
        if (state.watch != Watch::Gone) {
            PrintStamped(platform.wait, state, "Monitor gone: waiting for it to come back ");
            state.watch = Watch::Gone;
        }
        break;
    case Presence::MonitorThere:
        if (state.watch != Watch::RestoreFailing) {
            PrintStamped(platform.wait, state, "Could not restore Gamma Ramp to device!");
            state.watch = Watch::RestoreFailing;
        }
        break;
    }
    return Checked::GoOn;
}

// Waits for the interval, a stop, or the display's events, which are taken
// in at once so that a check follows them without delay.
WaitResult AwaitCheck(const Platform& platform, std::uint32_t milliseconds)
{
    const WaitResult waited =
        platform.wait.MsgWaitForMultipleObjects(milliseconds, platform.display.GetEventDescriptor());
    if (waited == WaitResult::Event && !platform.display.DispatchEvents()) {
        return StopRequested(platform.wait) ? WaitResult::Stop : WaitResult::Event;
    }
    return waited;
}

}  // namespace

std::optional<NarrowText> DefaultKeepMonitor(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    if (!display.EnumDisplayDevicesW(monitors) || monitors.empty()) {
        return std::nullopt;
    }
    return OrderMonitors(std::move(monitors)).front().name;
}

int KeepRamp(const Platform& platform, std::optional<ScreenContext>& screen,
             const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, std::uint32_t intervalMilliseconds)
{
    KeepState state;
    FlushOutput(state);
    const auto check = platform.display.can.readsBack ? CheckOnce : CheckHeldRamp;
    while (AwaitCheck(platform, intervalMilliseconds) != WaitResult::Stop) {
        switch (check(platform, screen, monitorName, ramp, state)) {
        case Checked::GoOn:
            break;
        case Checked::Stopped:
            return 0;
        case Checked::ServerGone:
            return 1;
        }
    }
    return 0;
}

int HoldRamp(const Platform& platform, const ScreenContext& screen)
{
    if (!platform.wait.SetConsoleCtrlHandler()) {
        std::printf("Could not install the stop handler (Ctrl+C, SIGTERM)!\r\n");
        return 1;
    }
    KeepState state;
    FlushOutput(state);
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
        const bool answers = platform.display.DispatchEvents();
        if (StopRequested(platform.wait)) {
            return 0;
        }
        if (!answers) {
            PrintStamped(platform.wait, state, "Display server gone: the Gamma Ramp can be kept no longer!");
            return 1;
        }
        // A stop that came while the display was asked ends the hold as any stop does.
        const bool held = platform.display.HoldsRamp(screen.handle());
        if (StopRequested(platform.wait)) {
            return 0;
        }
        if (!held) {
            PrintStamped(platform.wait, state, "Gamma Ramp no longer held: the display took it away!");
            return 1;
        }
    }
}

}  // namespace kelvara
