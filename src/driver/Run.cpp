#include "driver/Run.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/GammaRamp.h"
#include "display/ColourReport.h"
#include "display/Monitors.h"
#include "display/ScreenContext.h"
#include "driver/CommandLine.h"
#include "driver/Transfer.h"
#include "ramp/RampListing.h"

namespace kelvara {

namespace {

struct RunContext {
    CommandLine commandLine;
    std::optional<NarrowText> monitorName;  // the chosen monitor; none: the platform's default screen
    GammaRamp ramp;                         // zero until a transfer fills it
};

void PrintUsage()
{
    std::printf(" >Kelvara.exe command [Dumpfilename.ext] \r\n");
    std::printf("command - For saving GammaRamp DAC table: type /WRITE in commnad string \r\n"
                " for load GammaRamp table: type /SET \r\n");
}

bool UsesMonitor(RunMode mode) { return mode == RunMode::Save || mode == RunMode::Load; }

// The monitor that /MONITOR: names, and its line; false, reported, when it is not there.
bool ChooseMonitor(const DisplayCalls& display, RunContext& run)
{
    const NarrowText& which = *run.commandLine.monitor;
    std::vector<MonitorInfo> monitors;
    std::optional<MonitorInfo> monitor;
    if (display.EnumDisplayDevicesW(monitors)) {
        monitor = FindMonitor(OrderMonitors(std::move(monitors)), which);
    }
    if (!monitor) {
        std::printf("Monitor '%s' is not there: see /MONITORS for the monitors that show a picture!\r\n",
                    which.c_str());
        return false;
    }
    run.monitorName = monitor->name;
    std::printf("Used monitor: %s \r\n", monitor->name.c_str());
    return true;
}

TransferOutcome TransferRamp(const FileCalls& files, const ScreenContext& screen, RunContext& run)
{
    switch (run.commandLine.mode) {
    case RunMode::Save:
        return SaveRamp(files, screen, run.ramp, run.commandLine.dumpFileName);
    case RunMode::Load:
        return LoadRamp(files, screen, run.ramp, run.commandLine.dumpFileName);
    case RunMode::None:
    case RunMode::ListMonitors:
        break;
    }
    return TransferOutcome::Continue;
}

TransferOutcome UseScreen(const Platform& platform, const ScreenContext& screen, RunContext& run)
{
    ReportIcmAndProfile(screen);
    const TransferOutcome outcome = TransferRamp(platform.files, screen, run);
    if (outcome != TransferOutcome::Stop) {
        ListRamp(run.ramp);
    }
    return outcome;
}

// Everything that needs the screen; its context is released on the way out.
TransferOutcome RunOnScreen(const Platform& platform, RunContext& run)
{
    if (run.monitorName) {
        const ScreenContext screen(platform.display, *run.monitorName);
        return UseScreen(platform, screen, run);
    }
    const ScreenContext screen(platform.display);
    return UseScreen(platform, screen, run);
}

int RunMonitorList(const Platform& platform, RunContext& run, std::span<const std::optional<NarrowText>> arguments)
{
    if (!ReadOptionsAndFileName(run.commandLine, arguments)) {
        return 1;
    }
    if (!ListMonitors(platform.display)) {
        std::printf("Could not get the monitors from the display!\r\n");
        return 1;
    }
    std::printf(" END \r\n");
    return 0;
}

}  // namespace

int RunKelvara(const Platform& platform, std::span<const std::optional<NarrowText>> arguments)
{
    std::printf("This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n");
    if (arguments.size() < 2) {
        PrintUsage();
        return 0;
    }

    RunContext run;
    ReadCommandWord(run.commandLine, arguments[1]);
    if (run.commandLine.mode == RunMode::ListMonitors) {
        return RunMonitorList(platform, run, arguments);
    }
    std::printf(" new used: '%s' argument \r\n", run.commandLine.commandWord.data());
    if (!ReadOptionsAndFileName(run.commandLine, arguments)) {
        return 1;
    }
    std::printf("Used file: %s \r\n", run.commandLine.dumpFileName.c_str());
    if (run.commandLine.monitor && UsesMonitor(run.commandLine.mode) && !ChooseMonitor(platform.display, run)) {
        return 1;
    }

    ReportCmmSelection(platform.display);
    const TransferOutcome outcome = RunOnScreen(platform, run);
    if (outcome == TransferOutcome::Stop) {
        return 1;
    }
    std::printf(" END \r\n");
    return outcome == TransferOutcome::Continue ? 0 : 1;
}

}  // namespace kelvara
