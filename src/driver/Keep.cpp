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

// The output may go to a log: each line is flushed as it is printed.
void PrintStamped(const WaitCalls& wait, const char* text)
{
    const LocalTime now = wait.GetLocalTime();
    std::printf("%04d-%02d-%02d %02d:%02d:%02d %s\r\n", now.year, now.month, now.day, now.hour, now.minute,
                now.second, text);
    std::fflush(stdout);
}

// The display server answers whenever it can list its monitors, even none.
bool ServerAnswers(const DisplayCalls& display)
{
    std::vector<MonitorInfo> monitors;
    return display.EnumDisplayDevicesW(monitors);
}

// One check of the screen; false when the display server is gone.
bool CheckOnce(const Platform& platform, std::optional<ScreenContext>& screen,
               const std::optional<NarrowText>& monitorName, const GammaRamp& ramp, Watch& watch)
{
    if (!screen) {
        AcquireScreen(platform.display, monitorName, screen);
    }
    GammaRamp current;
    if (!ReadScreenRamp(*screen, current)) {
        screen.reset();
        if (!ServerAnswers(platform.display)) {
            PrintStamped(platform.wait, "Display server gone: the Gamma Ramp can be kept no longer!");
            return false;
        }
        if (watch != Watch::Gone) {
            PrintStamped(platform.wait, "Monitor gone: waiting for it to come back ");
            watch = Watch::Gone;
        }
        return true;
    }
    if (watch == Watch::Gone) {
        PrintStamped(platform.wait, "Monitor back ");
        watch = Watch::Holding;
    }
    if (RampsAgree(current, ramp)) {
        watch = Watch::Holding;
    } else if (ApplyRamp(*screen, ramp)) {
        PrintStamped(platform.wait, "Gamma Ramp restored ");
        watch = Watch::Holding;
    } else if (watch != Watch::RestoreFailing) {
        PrintStamped(platform.wait, "Could not restore Gamma Ramp to device!");
        watch = Watch::RestoreFailing;
    }
    return true;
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
    std::fflush(stdout);
    Watch watch = Watch::Holding;
    while (!platform.wait.WaitForSingleObject(intervalMilliseconds)) {
        if (!CheckOnce(platform, screen, monitorName, ramp, watch)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace kelvara
