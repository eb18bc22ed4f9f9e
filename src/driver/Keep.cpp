#include "driver/Keep.h"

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
    while (!platform.wait.WaitForSingleObject(intervalMilliseconds)) {
        switch (CheckOnce(platform, screen, monitorName, ramp, state)) {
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

}  // namespace kelvara
