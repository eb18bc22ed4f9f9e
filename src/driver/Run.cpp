#include "driver/Run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/Console.h"
#include "common/GammaRamp.h"
#include "common/ShownText.h"
#include "common/WorkWhileWaiting.h"
#include "display/ColourReport.h"
#include "display/Monitors.h"
#include "display/ScreenContext.h"
#include "driver/Check.h"
#include "driver/ChosenScreen.h"
#include "driver/CommandLine.h"
#include "driver/Export.h"
#include "driver/Help.h"
#include "driver/Install.h"
#include "driver/JsonReport.h"
#include "driver/Keep.h"
#include "driver/ProfileReport.h"
#include "driver/Transfer.h"
#include "ramp/RampListing.h"

namespace kelvara {

namespace {

struct RunContext {
    CommandLine commandLine;
    std::optional<NarrowText> monitorName;  // the chosen monitor's device name; none: the platform's default screen
    std::optional<NarrowText> monitorShown;  // and its name as listed
    GammaRamp ramp;                         // zero until a transfer fills it
    std::uint32_t keepInterval = 0;         // /KEEP's, in milliseconds
    bool stayed = false;                    // kept or held the ramp until a stop
    bool stopped = false;                   // a stop came before /KEEP's watch began
};

// A stop that came while /KEEP's first load asked the display cut that call
// short: its failure says nothing about the screen, and the run ends as a
// stop does.
bool StoppedBeforeTheWatch(const WaitCalls& wait, RunContext& run)
{
    run.stopped = run.commandLine.mode == RunMode::Keep && wait.WaitForSingleObject(0);
    return run.stopped;
}

bool UsesMonitor(RunMode mode)
{
    return mode == RunMode::Save || mode == RunMode::Load || mode == RunMode::Check || mode == RunMode::Reset ||
           mode == RunMode::Keep;
}

// /RESET uses no file: its line says what it loads instead.
void PrintFileLine(const CommandLine& commandLine)
{
    if (commandLine.mode == RunMode::Reset) {
        PrintReport("Used file: (none: linear ramp) \r\n");
    } else {
        PrintReport("Used file: %s \r\n", commandLine.dumpFileName.c_str());
    }
}

// The interval and the stop requests of /KEEP, taken before anything is touched.
bool PrepareKeep(const WaitCalls& wait, RunContext& run)
{
    const std::optional<std::uint32_t> interval = KeepInterval(run.commandLine);
    if (!interval) {
        return false;
    }
    if (!TakeStopRequests(wait)) {
        return false;
    }
    run.keepInterval = *interval;
    return true;
}

// An argument that reads as an option and names no file is a mistyped one:
// taken as a file name it would make a file in the top folder, or pass
// unseen after /RESET while the default monitor is reset.
bool RefuseMistypedOptions(const FileCalls& files, RunMode mode, std::span<const std::optional<NarrowText>> arguments)
{
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::optional<NarrowText>& argument = arguments[i];
        if (!argument || IsOption(*argument, mode) || !HasTheShapeOfAnOption(*argument) ||
            files.GetFileAttributesW(*argument) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        ReportMistypedOption(argument->c_str(), NearestOption(*argument, mode));
        return false;
    }
    return true;
}

// The monitor that /MONITOR: names, and its line; false, reported, when it is not there.
bool ChooseMonitor(const Platform& platform, RunContext& run)
{
    const NarrowText& which = *run.commandLine.monitor;
    std::vector<MonitorInfo> monitors;
    std::optional<MonitorInfo> monitor;
    if (platform.display.EnumDisplayDevicesW(monitors)) {
        monitor = FindMonitor(OrderMonitors(std::move(monitors)), which);
    }
    if (!monitor && StoppedBeforeTheWatch(platform.wait, run)) {
        return false;
    }
    if (!monitor) {
        PrintOutcome("Monitor '%s' is not there: see /MONITORS for the monitors that show a picture!\r\n",
                     ShownText(which, kShownNameBytes).c_str());
        return false;
    }
    run.monitorName = DeviceNameOf(*monitor);
    run.monitorShown = monitor->name;
    PrintReport("Used monitor: %s \r\n", ShownText(monitor->name, kShownNameBytes).c_str());
    return true;
}

TransferOutcome TransferRamp(const Platform& platform, const ScreenContext& screen, RunContext& run)
{
    switch (run.commandLine.mode) {
    case RunMode::Save:
        return SaveRamp(platform.files, screen, run.ramp, run.commandLine.dumpFileName);
    case RunMode::Load:
        return LoadRamp(platform.files, platform.profiles, screen, run.ramp, run.commandLine.dumpFileName);
    case RunMode::Keep:
        return LoadRamp(platform.files, platform.profiles, screen, run.ramp, run.commandLine.dumpFileName,
                        &platform.wait);
    case RunMode::Reset:
        return ResetRamp(screen, run.ramp);
    case RunMode::None:
    case RunMode::ListMonitors:
    case RunMode::Check:
    case RunMode::Help:
    case RunMode::Version:
    case RunMode::Export:
    case RunMode::Install:
    case RunMode::Uninstall:
        break;
    }
    return TransferOutcome::Continue;
}

// Everything that needs the screen; its context is released on the way out.
int RunOnScreen(const Platform& platform, RunContext& run)
{
    std::optional<ScreenContext> screen;
    AcquireScreen(platform.display, run.monitorName, screen);
    ReportIcmAndProfile(platform.profiles, platform.colorManagement, *screen);
    if (run.commandLine.mode == RunMode::Check) {
        const CheckOutcome outcome =
            CheckRamp(platform.files, platform.profiles, *screen, run.commandLine.dumpFileName);
        if (run.commandLine.json) {
            PrintDocument(CheckDocument(outcome, run.commandLine.dumpFileName, run.monitorShown, LastOutcome()));
        }
        return outcome.status;
    }
    const RunMode mode = run.commandLine.mode;
    const bool held = (mode == RunMode::Load || mode == RunMode::Reset || mode == RunMode::Keep) &&
                      !platform.display.can.setOutlivesProcess;
    // A hold writes through output of its own (a /KEEP has it already), opened while the display sets the ramp.
    if (held && mode != RunMode::Keep && platform.wait.OpenOwnOutput != nullptr) {
        SetWorkWhileWaiting(platform.wait.OpenOwnOutput);
    }
    const TransferOutcome outcome = TransferRamp(platform, *screen, run);
    SetWorkWhileWaiting(nullptr);
    if (outcome == TransferOutcome::Stopped) {
        run.stopped = true;
        return 0;
    }
    if (outcome == TransferOutcome::Stop) {
        return 1;
    }
    ListRamp(run.ramp);
    PrintReport(" END \r\n");
    if (outcome != TransferOutcome::Continue) {
        return 1;
    }
    if (held) {
        PrintOutcome("Gamma Ramp held until Ctrl+C or SIGTERM: the display keeps it only while Kelvara runs \r\n");
    }
    run.stayed = held || mode == RunMode::Keep;
    if (mode == RunMode::Keep) {
        return KeepRamp(platform, screen, run.monitorName, run.ramp, run.keepInterval);
    }
    return held ? HoldRamp(platform, *screen) : 0;
}

// /JSON leaves the lines to the document, /QUIET keeps those that say what was done.
OutputMode OutputModeOf(RunMode mode, std::span<const std::optional<NarrowText>> arguments)
{
    if (AsksForJson(mode, arguments)) {
        return OutputMode::Json;
    }
    return AsksForQuiet(mode, arguments) ? OutputMode::Quiet : OutputMode::Normal;
}

// The display is asked for only once the command line holds.
Platform PlatformOf(const PlatformLayers& layers)
{
    const DisplayCalls& display = StartDisplay(layers.displays);
    return {display, layers.files, layers.wait, layers.profiles, ColorManagementOf(display, layers.colorManagement)};
}

// One line per monitor, numbered from 1, its marks at the end.
void PrintMonitorLines(const std::vector<ListedMonitor>& monitors)
{
    int number = 0;
    for (const auto& [monitor, marks] : monitors) {
        const std::string gamma = monitor.gammaSize >= 0 ? " gamma " + std::to_string(monitor.gammaSize) : "";
        std::string markText;
        for (const std::string_view mark : marks) {
            markText += " ";
            markText += mark;
        }
        PrintOutcome("%d: %s %dx%d+%d+%d%s%s%s \r\n", ++number, ShownText(monitor.name, kShownNameBytes).c_str(),
                     monitor.width, monitor.height, monitor.x, monitor.y, gamma.c_str(),
                     monitor.primary ? " primary" : "", markText.c_str());
    }
}

int RunMonitorList(const PlatformLayers& layers, RunContext& run,
                   std::span<const std::optional<NarrowText>> arguments)
{
    if (!RefuseMistypedOptions(layers.files, run.commandLine.mode, arguments) || !ReadOptionsAndFileName(run.commandLine, arguments)) {
        return 1;
    }
    const Platform platform = PlatformOf(layers);
    const std::optional<std::vector<ListedMonitor>> monitors = ListedMonitors(platform.display);
    if (!monitors) {
        PrintOutcome("Could not get the monitors from the display!\r\n");
        return 1;
    }
    if (run.commandLine.json) {
        PrintDocument(MonitorsDocument(*monitors));
        return 0;
    }
    PrintMonitorLines(*monitors);
    PrintReport(" END \r\n");
    return 0;
}

int RunCommand(const PlatformLayers& layers, RunContext& run, std::span<const std::optional<NarrowText>> arguments)
{
    if (arguments.size() >= 2) {
        ReadCommandWord(run.commandLine, arguments[1]);
        SetOutputMode(OutputModeOf(run.commandLine.mode, arguments));
    }
    PrintReport("This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n");
    if (arguments.size() < 2) {
        PrintUsage();
        return 0;
    }

    if (run.commandLine.mode == RunMode::ListMonitors) {
        return RunMonitorList(layers, run, arguments);
    }
    if (run.commandLine.mode == RunMode::Help) {
        PrintHelp();
        return 0;
    }
    if (run.commandLine.mode == RunMode::Version) {
        PrintVersion();
        return 0;
    }
    PrintReport(" new used: '%s' argument \r\n", run.commandLine.commandWord.data());
    if (run.commandLine.mode == RunMode::None) {
        ReportUnknownWord(run.commandLine.commandWord.data());
    } else if (!RefuseMistypedOptions(layers.files, run.commandLine.mode, arguments)) {
        return 1;
    }
    if (!ReadOptionsAndFileName(run.commandLine, arguments)) {
        return 1;
    }
    if (run.commandLine.mode == RunMode::Keep && !PrepareKeep(layers.wait, run)) {
        return 1;
    }
    // /UNINSTALL uses no file: it ends what /INSTALL made.
    if (run.commandLine.mode == RunMode::Uninstall) {
        return UninstallProfile(layers, run.commandLine);
    }
    PrintFileLine(run.commandLine);
    if (run.commandLine.mode == RunMode::Export) {
        return ExportProfile(layers, run.commandLine);
    }
    if (run.commandLine.mode == RunMode::Install) {
        return InstallProfile(layers, run.commandLine);
    }
    const Platform platform = PlatformOf(layers);
    if (run.commandLine.monitor && UsesMonitor(run.commandLine.mode) && !ChooseMonitor(platform, run)) {
        return run.stopped ? 0 : 1;
    }
    if (run.commandLine.mode == RunMode::Keep && !run.monitorName) {
        run.monitorName = DefaultKeepMonitor(platform.display);
    }

    ReportCmmSelection(platform.display);
    return RunOnScreen(platform, run);
}

// Lines that could not be written (a full disk, a closed pipe) make a run
// that did its work a failed one: a caller reading them got less than it was told.
bool OutputWritten()
{
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kelvara: the output could not be written: %s\n", std::strerror(errno));
        return false;
    }
    if (std::ferror(stdout) != 0) {
        std::fprintf(stderr, "kelvara: the output could not be written in full\n");
        return false;
    }
    return true;
}

}  // namespace

int RunKelvara(const PlatformLayers& layers, std::span<const std::optional<NarrowText>> arguments)
{
    RunContext run;
    SetOutputMode(OutputMode::Normal);
    const int status = RunCommand(layers, run, arguments);
    // A stop says nothing, not even that the run failed.
    if (CurrentOutputMode() == OutputMode::Json && !DocumentPrinted() && !run.stopped) {
        PrintDocument(ErrorDocument(LastOutcome()));
    }
    // A run that stayed (/KEEP, a held load) said so as it ran, and kept the
    // ramp all the same; a stopped one ends as a stop does.
    if (!run.stayed && !run.stopped && !OutputWritten()) {
        return 1;
    }
    return status;
}

}  // namespace kelvara
