// Display colour calls on GNOME's compositor, mutter, through its D-Bus
// service on the session bus: org.gnome.Mutter.ColorManager's calibration
// session where mutter offers it (mutter 49 and later), which holds the
// monitor's table until it is stopped or its client leaves the bus;
// org.gnome.Mutter.DisplayConfig's SetCrtcGamma otherwise, whose table
// mutter replaces whenever its own colour state changes (a profile, Night
// Light). Either way a set lasts only while Kelvara runs. DisplayConfig's
// GetCrtcGamma reads a CRTC's table back.
// Built into the D-Bus module (kelvara-dbus.so), which the tool loads in a
// GNOME session only (BusModule.cpp), so that other runs do not load libsystemd.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/RampResample.h"
#include "display/dbus/BusCall.h"
#include "display/DisplayCalls.h"
#include "display/Monitors.h"

namespace kelvara {

namespace {

constexpr auto kDeadline = std::chrono::seconds(5);

constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kColorManager = "org.gnome.Mutter.ColorManager";
constexpr const char* kColorManagerPath = "/org/gnome/Mutter/ColorManager";
constexpr const char* kCalibration = "org.gnome.Mutter.ColorManager.Calibration";

// A monitor's calibration session: mutter's hold of its table for us.
struct Calibration {
    std::string path;
    int size = 0;
    bus::Slot stoppedMatch;
    bool stopped = false;
};

struct GnomeScreen {
    NarrowText connector;
    std::unique_ptr<Calibration> calibration;
    std::vector<std::uint16_t> held;  // the table SetCrtcGamma was given last, all three planes
};

struct Session {
    bus::Bus bus;
    bool calibrates = false;  // mutter offers the ColorManager
    bool serviceGone = false;
    bool usable = true;  // false once a call met its deadline or the connection broke
    bool reported = false;
    bus::Slot ownerMatch;
    bus::Slot monitorsMatch;
};

Session& TheSession()
{
    static Session session;
    return session;
}

void Report(const std::string& problem)
{
    Session& session = TheSession();
    if (!session.reported) {
        session.reported = true;
        std::fprintf(stderr, "kelvara: %s\n", problem.c_str());
    }
}

// The reply of one call, or none with its problem reported. A stop request
// ends the call without a word.
bus::Message Answer(bus::Message call, const char* method)
{
    Session& session = TheSession();
    if (!session.usable || call == nullptr) {
        return nullptr;
    }
    bus::CallResult result = bus::Call(session.bus.get(), call.get(), kDeadline);
    switch (result.end) {
    case bus::CallEnd::Answered:
        return std::move(result.reply);
    case bus::CallEnd::Refused:
        Report(std::string("GNOME's display service refused ") + method + ": " + result.errorMessage);
        break;
    case bus::CallEnd::Deadline:
        session.usable = false;
        Report(std::string("GNOME's display service did not answer ") + method + " within 5 seconds");
        break;
    case bus::CallEnd::Broken:
        session.usable = false;
        Report("the connection to the session bus broke");
        break;
    case bus::CallEnd::Stop:
        session.usable = false;
        break;
    }
    return nullptr;
}

bus::Message DisplayConfigCall(const char* method)
{
    return bus::NewCall(TheSession().bus.get(), kDisplayConfig, kDisplayConfigPath, kDisplayConfig, method);
}

// GetResources, as far as the gamma needs it: the serial, and the CRTC that
// drives each output.
struct Resources {
    std::uint32_t serial = 0;
    std::vector<std::uint32_t> crtcs;
    std::vector<std::pair<NarrowText, std::int32_t>> outputs;  // name, its CRTC or -1

    std::optional<std::uint32_t> CrtcOf(const NarrowText& connector) const
    {
        for (const auto& [name, crtc] : outputs) {
            if (name == connector && crtc >= 0 &&
                std::ranges::find(crtcs, static_cast<std::uint32_t>(crtc)) != crtcs.end()) {
                return static_cast<std::uint32_t>(crtc);
            }
        }
        return std::nullopt;
    }
};

bool ReadCrtcs(sd_bus_message* m, Resources& resources)
{
    if (sd_bus_message_enter_container(m, 'a', "(uxiiiiiuaua{sv})") <= 0) {
        return false;
    }
    int entered = 0;
    while ((entered = sd_bus_message_enter_container(m, 'r', "uxiiiiiuaua{sv}")) > 0) {
        std::uint32_t id = 0;
        if (sd_bus_message_read(m, "u", &id) < 0 || sd_bus_message_skip(m, "xiiiiiuaua{sv}") < 0 ||
            sd_bus_message_exit_container(m) < 0) {
            return false;
        }
        resources.crtcs.push_back(id);
    }
    return entered == 0 && sd_bus_message_exit_container(m) >= 0;
}

bool ReadOutputs(sd_bus_message* m, Resources& resources)
{
    if (sd_bus_message_enter_container(m, 'a', "(uxiausauaua{sv})") <= 0) {
        return false;
    }
    int entered = 0;
    while ((entered = sd_bus_message_enter_container(m, 'r', "uxiausauaua{sv}")) > 0) {
        std::int32_t crtc = -1;
        const char* name = nullptr;
        if (sd_bus_message_skip(m, "ux") < 0 || sd_bus_message_read(m, "i", &crtc) < 0 ||
            sd_bus_message_skip(m, "au") < 0 || sd_bus_message_read(m, "s", &name) < 0 ||
            sd_bus_message_skip(m, "auaua{sv}") < 0 || sd_bus_message_exit_container(m) < 0) {
            return false;
        }
        resources.outputs.emplace_back(name, crtc);
    }
    return entered == 0 && sd_bus_message_exit_container(m) >= 0;
}

std::optional<Resources> GetResources()
{
    const bus::Message reply = Answer(DisplayConfigCall("GetResources"), "GetResources");
    Resources resources;
    if (reply == nullptr || sd_bus_message_read(reply.get(), "u", &resources.serial) < 0 ||
        !ReadCrtcs(reply.get(), resources) || !ReadOutputs(reply.get(), resources)) {
        return std::nullopt;
    }
    return resources;
}

// GetCrtcGamma's three planes, one after another; empty when mutter has none.
std::vector<std::uint16_t> GetCrtcGamma(std::uint32_t serial, std::uint32_t crtc)
{
    bus::Message call = DisplayConfigCall("GetCrtcGamma");
    if (call == nullptr || sd_bus_message_append(call.get(), "uu", serial, crtc) < 0) {
        return {};
    }
    const bus::Message reply = Answer(std::move(call), "GetCrtcGamma");
    if (reply == nullptr) {
        return {};
    }
    std::vector<std::uint16_t> table;
    std::size_t size = 0;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        const void* values = nullptr;
        std::size_t bytes = 0;
        if (sd_bus_message_read_array(reply.get(), 'q', &values, &bytes) < 0 || bytes == 0 ||
            (plane > 0 && bytes / sizeof(std::uint16_t) != size)) {
            return {};
        }
        size = bytes / sizeof(std::uint16_t);
        const auto* first = static_cast<const std::uint16_t*>(values);
        table.insert(table.end(), first, first + size);
    }
    return table;
}

// One monitor of GetCurrentState: its connector and current mode's size.
struct StateMonitor {
    NarrowText connector;
    int width = 0;
    int height = 0;
};

bool IsCurrentMode(sd_bus_message* m)
{
    bool current = false;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) {
        return false;
    }
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        int value = 0;
        if (key != nullptr && std::strcmp(key, "is-current") == 0 && sd_bus_message_enter_container(m, 'v', "b") > 0) {
            sd_bus_message_read(m, "b", &value);
            sd_bus_message_exit_container(m);
            current = value != 0;
        } else {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return current;
}

bool ReadStateMonitor(sd_bus_message* m, StateMonitor& monitor)
{
    const char* connector = nullptr;
    if (sd_bus_message_enter_container(m, 'r', "ssss") <= 0 || sd_bus_message_read(m, "s", &connector) < 0 ||
        sd_bus_message_skip(m, "sss") < 0 || sd_bus_message_exit_container(m) < 0 ||
        sd_bus_message_enter_container(m, 'a', "(siiddada{sv})") <= 0) {
        return false;
    }
    monitor.connector = connector;
    while (sd_bus_message_enter_container(m, 'r', "siiddada{sv}") > 0) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (sd_bus_message_skip(m, "s") < 0 || sd_bus_message_read(m, "ii", &width, &height) < 0 ||
            sd_bus_message_skip(m, "ddad") < 0) {
            return false;
        }
        if (IsCurrentMode(m)) {
            monitor.width = width;
            monitor.height = height;
        }
        sd_bus_message_exit_container(m);
    }
    return sd_bus_message_exit_container(m) >= 0 && sd_bus_message_skip(m, "a{sv}") >= 0;
}

// The monitors that show a picture: those of GetCurrentState's logical
// monitors, at the logical monitor's place, with their mode's size.
std::optional<std::vector<MonitorInfo>> ReadCurrentState(sd_bus_message* m)
{
    std::vector<StateMonitor> known;
    if (sd_bus_message_skip(m, "u") < 0 ||
        sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})") <= 0) {
        return std::nullopt;
    }
    while (sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}") > 0) {
        StateMonitor monitor;
        if (!ReadStateMonitor(m, monitor) || sd_bus_message_exit_container(m) < 0) {
            return std::nullopt;
        }
        known.push_back(monitor);
    }
    if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})") <= 0) {
        return std::nullopt;
    }
    std::vector<MonitorInfo> monitors;
    while (sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}") > 0) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        int primary = 0;
        if (sd_bus_message_read(m, "ii", &x, &y) < 0 || sd_bus_message_skip(m, "du") < 0 ||
            sd_bus_message_read(m, "b", &primary) < 0 || sd_bus_message_enter_container(m, 'a', "(ssss)") <= 0) {
            return std::nullopt;
        }
        const char* connector = nullptr;
        while (sd_bus_message_read(m, "(ssss)", &connector, nullptr, nullptr, nullptr) > 0) {
            const auto found = std::ranges::find(known, NarrowText(connector), &StateMonitor::connector);
            if (found != known.end()) {
                monitors.push_back({found->connector, x, y, found->width, found->height, 0, primary != 0});
            }
        }
        if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_skip(m, "a{sv}") < 0 ||
            sd_bus_message_exit_container(m) < 0) {
            return std::nullopt;
        }
    }
    return monitors;
}

std::optional<std::vector<MonitorInfo>> ReadMonitors()
{
    const bus::Message state = Answer(DisplayConfigCall("GetCurrentState"), "GetCurrentState");
    if (state == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<MonitorInfo>> monitors = ReadCurrentState(state.get());
    const std::optional<Resources> resources = GetResources();
    if (!monitors || !resources) {
        return std::nullopt;
    }
    for (MonitorInfo& monitor : *monitors) {
        if (const std::optional<std::uint32_t> crtc = resources->CrtcOf(monitor.name)) {
            monitor.gammaSize = static_cast<int>(GetCrtcGamma(resources->serial, *crtc).size() / kRampPlanes);
        }
    }
    return monitors;
}

bool AppendPlanes(sd_bus_message* call, const std::vector<std::uint16_t>& table)
{
    const std::size_t size = table.size() / kRampPlanes;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        if (sd_bus_message_append_array(call, 'q', table.data() + static_cast<std::size_t>(plane) * size,
                                        size * sizeof(std::uint16_t)) < 0) {
            return false;
        }
    }
    return true;
}

void ReportNoTable(const GnomeScreen& screen)
{
    Report("GNOME's display service has no gamma table for monitor '" + screen.connector +
           "': mutter drives it through no CRTC");
}

int OnStopped(sd_bus_message*, void* userdata, sd_bus_error*)
{
    static_cast<Calibration*>(userdata)->stopped = true;
    return 0;
}

// Opens the monitor's calibration session and reads its table's size.
void StopCalibration(Calibration& calibration);

std::unique_ptr<Calibration> Calibrate(const NarrowText& connector)
{
    Session& session = TheSession();
    bus::Message call =
        bus::NewCall(session.bus.get(), kColorManager, kColorManagerPath, kColorManager, "CalibrateMonitor");
    if (call == nullptr || sd_bus_message_append(call.get(), "s", connector.c_str()) < 0) {
        return nullptr;
    }
    const bus::Message reply = Answer(std::move(call), "CalibrateMonitor");
    const char* path = nullptr;
    if (reply == nullptr || sd_bus_message_read(reply.get(), "o", &path) < 0) {
        return nullptr;
    }
    auto calibration = std::make_unique<Calibration>();
    calibration->path = path;
    // The match goes out ahead of the next call, within its deadline.
    sd_bus_slot* match = nullptr;
    if (sd_bus_match_signal_async(session.bus.get(), &match, kColorManager, path, kCalibration, "Stopped", OnStopped,
                                  nullptr, calibration.get()) < 0) {
        StopCalibration(*calibration);
        return nullptr;
    }
    calibration->stoppedMatch.reset(match);
    bus::Message get = bus::NewCall(session.bus.get(), kColorManager, path, "org.freedesktop.DBus.Properties", "Get");
    if (get == nullptr || sd_bus_message_append(get.get(), "ss", kCalibration, "GammaLutSize") < 0) {
        StopCalibration(*calibration);
        return nullptr;
    }
    const bus::Message size = Answer(std::move(get), "GammaLutSize");
    std::uint32_t entries = 0;
    if (size == nullptr || sd_bus_message_read(size.get(), "v", "u", &entries) < 0) {
        StopCalibration(*calibration);
        return nullptr;
    }
    calibration->size = static_cast<int>(std::min<std::uint32_t>(entries, 65536));
    return calibration;
}

void StopCalibration(Calibration& calibration)
{
    if (calibration.stopped) {
        return;
    }
    Session& session = TheSession();
    bus::Message stop = bus::NewCall(session.bus.get(), kColorManager, calibration.path.c_str(), kCalibration, "Stop");
    Answer(std::move(stop), "Stop");
}

bool SetThroughCalibration(GnomeScreen& screen, const GammaRamp& ramp)
{
    if (screen.calibration == nullptr || screen.calibration->stopped) {
        screen.calibration = Calibrate(screen.connector);
        if (screen.calibration == nullptr) {
            return false;
        }
    }
    if (screen.calibration->size <= 0) {
        ReportNoTable(screen);
        return false;
    }
    bus::Message call =
        bus::NewCall(TheSession().bus.get(), kColorManager, screen.calibration->path.c_str(), kCalibration,
                     "SetCrtcGammaLut");
    const std::size_t size = static_cast<std::size_t>(screen.calibration->size);
    return call != nullptr && AppendPlanes(call.get(), ResampledPlanes(ramp, size)) &&
           Answer(std::move(call), "SetCrtcGammaLut") != nullptr;
}

// The table's size comes from reading it: GetResources does not tell it.
bool SetThroughDisplayConfig(GnomeScreen& screen, const GammaRamp& ramp)
{
    const std::optional<Resources> resources = GetResources();
    if (!resources) {
        return false;
    }
    const std::optional<std::uint32_t> crtc = resources->CrtcOf(screen.connector);
    const std::size_t size = crtc ? GetCrtcGamma(resources->serial, *crtc).size() / kRampPlanes : 0;
    if (size == 0) {
        ReportNoTable(screen);
        return false;
    }
    std::vector<std::uint16_t> table = ResampledPlanes(ramp, size);
    bus::Message call = DisplayConfigCall("SetCrtcGamma");
    if (call == nullptr || sd_bus_message_append(call.get(), "uu", resources->serial, *crtc) < 0 ||
        !AppendPlanes(call.get(), table) || Answer(std::move(call), "SetCrtcGamma") == nullptr) {
        return false;
    }
    screen.held = std::move(table);
    return true;
}

int OnOwnerChanged(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    // The match names DisplayConfig's name alone.
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) >= 0 && *newOwner == '\0') {
        TheSession().serviceGone = true;
    }
    return 0;
}

// A change of the layout is read afresh by the next call.
int OnMonitorsChanged(sd_bus_message*, void*, sd_bus_error*) { return 0; }

bool NameHasOwner(const char* name)
{
    bus::Message call = bus::NewCall(TheSession().bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner");
    if (call == nullptr || sd_bus_message_append(call.get(), "s", name) < 0) {
        return false;
    }
    const bus::Message reply = Answer(std::move(call), "NameHasOwner");
    int has = 0;
    return reply != nullptr && sd_bus_message_read(reply.get(), "b", &has) >= 0 && has != 0;
}

bool GnomeStart(std::string& reason)
{
    Session& session = TheSession();
    sd_bus* raw = nullptr;
    const int opened = sd_bus_open_user(&raw);
    if (opened < 0) {
        reason = std::string("cannot reach the session bus for GNOME's display service: ") + std::strerror(-opened);
        return false;
    }
    session.bus.reset(raw);
    sd_bus_slot* owner = nullptr;
    sd_bus_slot* monitors = nullptr;
    // The matches go out ahead of the first call, within its deadline.
    if (sd_bus_add_match_async(raw, &owner,
                               "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0='org.gnome.Mutter.DisplayConfig'",
                               OnOwnerChanged, nullptr, nullptr) < 0 ||
        sd_bus_match_signal_async(raw, &monitors, kDisplayConfig, kDisplayConfigPath, kDisplayConfig,
                                  "MonitorsChanged", OnMonitorsChanged, nullptr, nullptr) < 0) {
        reason = "cannot watch GNOME's display service on the session bus";
        return false;
    }
    session.ownerMatch.reset(owner);
    session.monitorsMatch.reset(monitors);
    session.reported = true;  // Start's problems go out as its reason
    const bool there = NameHasOwner(kDisplayConfig);
    session.calibrates = there && NameHasOwner(kColorManager);
    session.reported = false;
    if (!session.usable) {
        reason = "GNOME's display service could not be asked: the session bus did not answer in time, or broke";
        return false;
    }
    if (!there) {
        reason = "GNOME's display service org.gnome.Mutter.DisplayConfig is not on the session bus";
        return false;
    }
    return true;
}

bool GnomeEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    std::optional<std::vector<MonitorInfo>> listed = ReadMonitors();
    if (!listed) {
        return false;
    }
    monitors = std::move(*listed);
    return true;
}

ScreenHandle GnomeCreateDCW(const NarrowText& deviceName)
{
    const std::optional<std::vector<MonitorInfo>> listed = ReadMonitors();
    if (!listed || std::ranges::find(*listed, deviceName, &MonitorInfo::name) == listed->end()) {
        return nullptr;
    }
    auto screen = std::make_unique<GnomeScreen>();
    screen->connector = deviceName;
    return HandleOf(screen.release());
}

// Monitor 1 of the tool's numbering: the primary, otherwise the top-left monitor.
ScreenHandle GnomeGetDC()
{
    std::optional<std::vector<MonitorInfo>> listed = ReadMonitors();
    if (!listed || listed->empty()) {
        return nullptr;
    }
    return GnomeCreateDCW(OrderMonitors(std::move(*listed)).front().name);
}

// A calibration session ends with the screen: mutter puts its own table back.
void GnomeReleaseDC(ScreenHandle handle)
{
    GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen != nullptr && screen->calibration != nullptr) {
        StopCalibration(*screen->calibration);
    }
    delete screen;
}

// mutter registers each monitor with colord by its connector (XRANDR_name).
bool GnomeGetMonitorName(ScreenHandle handle, NarrowText& monitorName)
{
    const GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen == nullptr || screen->connector.empty()) {
        return false;
    }
    monitorName = screen->connector;
    return true;
}

bool GnomeGetDeviceGammaRamp(ScreenHandle handle, GammaRamp& ramp)
{
    const GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen == nullptr) {
        return false;
    }
    const std::optional<Resources> resources = GetResources();
    const std::optional<std::uint32_t> crtc = resources ? resources->CrtcOf(screen->connector) : std::nullopt;
    const std::vector<std::uint16_t> table =
        crtc ? GetCrtcGamma(resources->serial, *crtc) : std::vector<std::uint16_t>{};
    if (table.empty()) {
        if (resources && !crtc) {
            ReportNoTable(*screen);
        }
        return false;
    }
    const std::size_t size = table.size() / kRampPlanes;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        ResampleRamp(std::span(table).subspan(static_cast<std::size_t>(plane) * size, size), PlaneOf(ramp, plane));
    }
    return true;
}

bool GnomeSetDeviceGammaRamp(ScreenHandle handle, const GammaRamp& ramp)
{
    GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen == nullptr) {
        return false;
    }
    return TheSession().calibrates ? SetThroughCalibration(*screen, ramp) : SetThroughDisplayConfig(*screen, ramp);
}

// A calibration session holds until it stops; SetCrtcGamma's table holds
// while mutter still has it as it was set.
bool GnomeHoldsRamp(ScreenHandle handle)
{
    const GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen == nullptr || TheSession().serviceGone) {
        return false;
    }
    if (screen->calibration != nullptr) {
        return !screen->calibration->stopped;
    }
    const std::optional<Resources> resources = GetResources();
    const std::optional<std::uint32_t> crtc = resources ? resources->CrtcOf(screen->connector) : std::nullopt;
    return crtc && !screen->held.empty() && GetCrtcGamma(resources->serial, *crtc) == screen->held;
}

int GnomeGetEventDescriptor() { return sd_bus_get_fd(TheSession().bus.get()); }

ServerState GnomeDispatchEvents()
{
    Session& session = TheSession();
    return bus::Dispatch(session.bus.get()) && !session.serviceGone ? ServerState::answering : ServerState::gone;
}

}  // namespace

// The module's tables, which the tool looks up by these names.
extern "C" [[gnu::visibility("default")]] const DisplayCalls kelvaraGnomeDisplayCalls;

const DisplayCalls kelvaraGnomeDisplayCalls = {
    .name = "gnome",
    .can = {.readsBack = true, .setOutlivesProcess = false, .loadsDefaultProfile = true},
    .Start = GnomeStart,
    .EnumDisplayDevicesW = GnomeEnumDisplayDevicesW,
    .GetDC = GnomeGetDC,
    .CreateDCW = GnomeCreateDCW,
    .ReleaseDC = GnomeReleaseDC,
    .GetDeviceGammaRamp = GnomeGetDeviceGammaRamp,
    .SetDeviceGammaRamp = GnomeSetDeviceGammaRamp,
    .GetMonitorName = GnomeGetMonitorName,
    .HoldsRamp = GnomeHoldsRamp,
    .GetEventDescriptor = GnomeGetEventDescriptor,
    .DispatchEvents = GnomeDispatchEvents,
};

}  // namespace kelvara
