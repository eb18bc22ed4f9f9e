// Display colour calls on a wlroots compositor (sway, Hyprland, river, ...)
// through its gamma-control protocol: a screen is one output's gamma control,
// which holds the output's table while the control lives. The protocol gives
// no way to read a table back, and the compositor puts the output's own
// table back when the control goes, at the latest when the process ends.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/RampResample.h"
#include "display/wayland/ConnectionWayland.h"
#include "common/ShownText.h"
#include "display/DisplayCalls.h"
#include "display/Monitors.h"
#include "display/wayland/DisplayCallsWayland.h"

namespace kelvara {

namespace {


struct WaylandScreen {
    NarrowText name;
    std::unique_ptr<wayland::GammaControl> control;
    bool holding = false;  // a set of ours took
};

// The screens of the run, whose controls stand for their outputs: the
// compositor gives each output to one control only.
std::vector<const WaylandScreen*>& LiveScreens()
{
    static std::vector<const WaylandScreen*> screens;
    return screens;
}

const wayland::GammaControl* OwnControlOf(std::uint32_t global)
{
    for (const WaylandScreen* screen : LiveScreens()) {
        if (screen->control->global == global) {
            return screen->control.get();
        }
    }
    return nullptr;
}

// A wlroots compositor tells an output's gamma size only to a control of
// it, and a new control takes the output from the program that holds it
// (wlroots 0.15 fails the holder's control): the size of an output without a
// control of ours stays unknown rather than be asked at that price.
std::optional<std::vector<MonitorInfo>> ListOutputs()
{
    if (!wayland::Roundtrip()) {
        return std::nullopt;
    }
    std::vector<MonitorInfo> monitors;
    for (const auto& output : wayland::Outputs()) {
        const wayland::GammaControl* own = OwnControlOf(output->global);
        const int gammaSize = own == nullptr ? -1 : own->failed ? 0 : std::max(own->gammaSize, 0);
        monitors.push_back({.name = output->name,
                            .x = output->x,
                            .y = output->y,
                            .width = output->width,
                            .height = output->height,
                            .gammaSize = gammaSize,
                            .deviceName = wayland::DeviceName(*output)});
    }
    return monitors;
}

// The reason a control may fail is not told: either is possible.
void ReportRefused(const WaylandScreen& screen)
{
    wayland::ReportCompositor("the Wayland compositor '" + wayland::CompositorName() +
                              "' refused the gamma of output '" + ShownText(screen.name, kShownNameBytes) +
                              "': it has no gamma table, or another program holds it");
}

// The table in a file of its own, as set_gamma takes it: red, green, then
// blue, `size` entries each in the host's byte order.
int TableFile(const GammaRamp& ramp, std::size_t size)
{
    const std::vector<std::uint16_t> table = ResampledPlanes(ramp, size);
    const int fd = memfd_create("kelvara-gamma", MFD_CLOEXEC);
    const auto bytes = static_cast<ssize_t>(table.size() * sizeof(std::uint16_t));
    if (fd >= 0 && (write(fd, table.data(), static_cast<std::size_t>(bytes)) != bytes || lseek(fd, 0, SEEK_SET) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WaylandStart(std::string& reason) { return wayland::Connect(reason); }

bool WaylandEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    std::optional<std::vector<MonitorInfo>> listed = ListOutputs();
    if (!listed) {
        return false;
    }
    monitors = std::move(*listed);
    return true;
}

// The outputs are as the last round trip or events left them; one that is
// not among them is looked for once more after a round trip. A control is
// asked for at once: its answer, the table's size or a refusal, comes with
// the round trip.
ScreenHandle WaylandCreateDCW(const NarrowText& deviceName)
{
    const wayland::Output* output = wayland::OutputOfDevice(deviceName);
    if (output == nullptr && wayland::Roundtrip()) {
        output = wayland::OutputOfDevice(deviceName);
    }
    if (output == nullptr) {
        return nullptr;
    }
    auto screen = std::make_unique<WaylandScreen>();
    screen->name = output->name;
    screen->control = wayland::AskGammaControl(*output);
    if (!wayland::Roundtrip()) {
        return nullptr;
    }
    // wlroots 0.15 answers a control of an output that another program holds
    // with nothing at all, and frees the output by failing the holder's: the
    // one asked for next gets it.
    // The round trip may have taken the output away.
    output = wayland::OutputOfDevice(deviceName);
    if (output != nullptr && !screen->control->failed && screen->control->gammaSize < 0) {
        std::fprintf(stderr, "kelvara: output '%s' was held by another program, which loses it\n",
                     ShownText(screen->name, kShownNameBytes).c_str());
        screen->control.reset();
        screen->control = wayland::AskGammaControl(*output);
        if (!wayland::Roundtrip()) {
            return nullptr;
        }
    }
    LiveScreens().push_back(screen.get());
    return HandleOf(screen.release());
}

// Monitor 1 of the tool's numbering: Wayland has no primary, so the top-left output.
ScreenHandle WaylandGetDC()
{
    std::optional<std::vector<MonitorInfo>> listed = ListOutputs();
    if (!listed) {
        return nullptr;
    }
    const std::optional<MonitorInfo> monitorOne = MonitorOne(std::move(*listed));
    if (!monitorOne) {
        wayland::ReportCompositor("the Wayland compositor '" + wayland::CompositorName() +
                                  "' has no outputs (all monitors off or unplugged)");
        return nullptr;
    }
    return WaylandCreateDCW(DeviceNameOf(*monitorOne));
}

// The control goes with the screen: the compositor puts the output's own table back.
void WaylandReleaseDC(ScreenHandle handle)
{
    const WaylandScreen* screen = StateOf<WaylandScreen>(handle);
    std::erase(LiveScreens(), screen);
    delete screen;
}

// colord keys a Wayland session's monitors by their connector's name in
// XRANDR_name too (mutter does), which is the output's name here.
bool WaylandGetMonitorName(ScreenHandle handle, NarrowText& monitorName)
{
    const WaylandScreen* screen = StateOf<WaylandScreen>(handle);
    if (screen == nullptr || screen->name.empty()) {
        return false;
    }
    monitorName = screen->name;
    return true;
}

bool WaylandGetDeviceGammaRamp(ScreenHandle, GammaRamp&) { return false; }

// Applied when the compositor did not answer `failed` by the end of the round trip.
bool WaylandSetDeviceGammaRamp(ScreenHandle handle, const GammaRamp& ramp)
{
    WaylandScreen* screen = StateOf<WaylandScreen>(handle);
    if (screen == nullptr || !wayland::OutputThere(screen->control->global)) {
        return false;
    }
    const wayland::GammaControl& control = *screen->control;
    if (control.failed || control.gammaSize <= 0) {
        ReportRefused(*screen);
        return false;
    }
    const int fd = TableFile(ramp, static_cast<std::size_t>(control.gammaSize));
    if (fd < 0) {
        return false;
    }
    wayland::SetGamma(control, fd);
    close(fd);
    if (!wayland::Roundtrip()) {
        return false;
    }
    if (control.failed) {
        ReportRefused(*screen);
        return false;
    }
    screen->holding = true;
    return true;
}

bool WaylandHoldsRamp(ScreenHandle handle)
{
    const WaylandScreen* screen = StateOf<WaylandScreen>(handle);
    return screen != nullptr && screen->holding && !screen->control->failed &&
           wayland::OutputThere(screen->control->global);
}

int WaylandGetEventDescriptor() { return wayland::Descriptor(); }

ServerState WaylandDispatchEvents() { return wayland::DispatchEvents() ? ServerState::answering : ServerState::gone; }

// sway names its IPC socket to the programs of its session.
const char* WaylandOwnProfileSetting()
{
    const char* sway = std::getenv("SWAYSOCK");
    return sway != nullptr && *sway != '\0'
               ? "sway applies a profile itself from version 1.10 on: the setting output NAME color_profile icc "
                 "PATH, with the profile that /EXPORT /TO:PATH writes"
               : nullptr;
}

}  // namespace

const DisplayCalls waylandDisplayCalls = {
    .name = "wayland",
    .can = {.readsBack = false, .setOutlivesProcess = false},
    .Start = WaylandStart,
    .EnumDisplayDevicesW = WaylandEnumDisplayDevicesW,
    .GetDC = WaylandGetDC,
    .CreateDCW = WaylandCreateDCW,
    .ReleaseDC = WaylandReleaseDC,
    .GetDeviceGammaRamp = WaylandGetDeviceGammaRamp,
    .SetDeviceGammaRamp = WaylandSetDeviceGammaRamp,
    .GetMonitorName = WaylandGetMonitorName,
    .HoldsRamp = WaylandHoldsRamp,
    .GetEventDescriptor = WaylandGetEventDescriptor,
    .DispatchEvents = WaylandDispatchEvents,
    .OwnProfileSetting = WaylandOwnProfileSetting,
};

}  // namespace kelvara
