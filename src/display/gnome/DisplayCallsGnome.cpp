// Display colour calls on GNOME's compositor, mutter, through its D-Bus
// service on the session bus: org.gnome.Mutter.ColorManager's calibration
// session where mutter offers it (mutter 49 and later), which holds the
// monitor's table until it is stopped or its client leaves the bus;
// org.gnome.Mutter.DisplayConfig's SetCrtcGamma otherwise, whose table
// mutter replaces whenever its own colour state changes (a profile, Night
// Light). Either way a set lasts only while Kelvara runs. DisplayConfig's
// GetCrtcGamma reads a CRTC's table back.
// Tried in a GNOME session only, where it loads libsystemd (SdBusLibrary),
// so that other runs do not.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/gnome/DisplayCallsGnome.h"

#include "common/RampResample.h"
#include "common/ShownText.h"
#include "display/Monitors.h"
#include "display/ProblemReport.h"
#include "display/dbus/BusCall.h"
#include "display/posix/SessionDesktop.h"
#include "display/posix/StopRequestPosix.h"

namespace kelvara {

namespace {

constexpr auto kDeadline = std::chrono::seconds(5);

constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kColorManager = "org.gnome.Mutter.ColorManager";
constexpr const char* kColorManagerPath = "/org/gnome/Mutter/ColorManager";
constexpr const char* kCalibration = "org.gnome.Mutter.ColorManager.Calibration";
// What the bus answers a call with auto-start off to a name nobody owns.
constexpr const char* kServiceUnknown = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr const char* kNameHasNoOwner = "org.freedesktop.DBus.Error.NameHasNoOwner";

constexpr const char* kResourcesSignature = "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii";
constexpr const char* kCurrentStateSignature = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}";

// A monitor's calibration session: mutter's hold of its table for us.
struct Calibration {
    std::string path;
    int size = 0;
    bool stopped = false;
    ~Calibration();
};

struct GnomeScreen {
    NarrowText connector;
    std::unique_ptr<Calibration> calibration;
    std::vector<std::uint16_t> held;  // the table SetCrtcGamma was given last, all three planes
};

struct Crtc {
    std::uint32_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Output {
    NarrowText name;
    std::int32_t crtc = -1;  // none: -1
    bool primary = false;
    std::vector<unsigned char> edid;  // as mutter read it from the monitor; empty where it has none
};

// A base block and at most 255 extension blocks of 128 bytes: more is no EDID.
constexpr std::size_t kLongestEdid = 256 * 128;

// GetResources, as far as the gamma needs it, and the sizes of the tables
// read since: a CRTC's table keeps its size while the serial stays.
struct Resources {
    std::uint32_t serial = 0;
    std::vector<Crtc> crtcs;
    std::vector<Output> outputs;
    std::vector<std::pair<std::uint32_t, std::size_t>> sizes;  // CRTC, entries per plane

    const Crtc* CrtcOf(const NarrowText& connector) const
    {
        for (const Output& output : outputs) {
            if (output.name != connector || output.crtc < 0) {
                continue;
            }
            const auto found = std::ranges::find(crtcs, static_cast<std::uint32_t>(output.crtc), &Crtc::id);
            return found != crtcs.end() ? &*found : nullptr;
        }
        return nullptr;
    }
};

struct Session {
    // Before the bus, so that they are let go once it is closed: the bus
    // drops a connection's matches itself, and RemoveMatch would be a call
    // for nothing.
    bus::Slot ownerMatch;
    bus::Slot monitorsMatch;
    bus::Slot stoppedMatch;
    std::vector<Calibration*> calibrations;  // those not yet ended, for their Stopped signal
    std::optional<Resources> resources;      // until the monitors change
    bool monitorsChanged = false;            // since the resources were read
    std::optional<bool> calibrates;          // mutter offers the ColorManager; known from the first set
    bool watching = false;                   // the matches of a hold are added
    bool serviceGone = false;
    bool usable = true;  // false once a call met its deadline or the connection broke
    ProblemReport report;
    bus::Bus bus;
};

Session& TheSession()
{
    static Session session;
    return session;
}

Calibration::~Calibration() { std::erase(TheSession().calibrations, this); }

void Report(const std::string& problem) { TheSession().report.Say(problem); }

bus::CallResult Ask(const bus::Message& call)
{
    Session& session = TheSession();
    if (!session.usable || call == nullptr) {
        return {};
    }
    return bus::Call(session.bus.get(), call.get(), kDeadline);
}

// The reply of one call when it has the `signature` mutter gives it, or none
// with its problem reported (kept in `problem` instead when one is given).
// A stop request ends the call without a word.
bus::Message Judge(bus::CallResult result, const char* method, const char* signature, std::string* problem = nullptr)
{
    Session& session = TheSession();
    std::string said;
    switch (result.end) {
    case bus::CallEnd::Answered:
        if (bus::SdBus().message_has_signature(result.reply.get(), signature) > 0) {
            return std::move(result.reply);
        }
        said = std::string("GNOME's display service answered ") + method + " with values of type '" +
               ShownText(bus::SdBus().message_get_signature(result.reply.get(), 1), kShownNameBytes) + "' where '" +
               signature + "' belong";
        break;
    case bus::CallEnd::Refused:
        if (result.errorName == kServiceUnknown || result.errorName == kNameHasNoOwner) {
            session.usable = false;
            said = std::string("GNOME's display service ") + kDisplayConfig + " is not on the session bus";
        } else {
            said = std::string("GNOME's display service refused ") + method + ": " +
                   ShownText(result.errorMessage, kShownNameBytes);
        }
        break;
    case bus::CallEnd::Deadline:
        session.usable = false;
        said = std::string("GNOME's display service did not answer ") + method + " within 5 seconds";
        break;
    case bus::CallEnd::Broken:
        session.usable = false;
        said = "the connection to the session bus broke";
        break;
    case bus::CallEnd::Stop:
        session.usable = false;
        return nullptr;
    }
    if (problem != nullptr) {
        *problem = said;
    } else {
        Report(said);
    }
    return nullptr;
}

bus::Message Answer(const bus::Message& call, const char* method, const char* signature)
{
    return Judge(Ask(call), method, signature);
}

// A set that met its deadline may still be carried out when mutter gets to it.
void ReportSetMayFollow()
{
    std::fprintf(stderr, "kelvara: the Gamma Ramp may still be applied when GNOME's display service answers again\n");
}

bus::Message DisplayConfigCall(const char* method)
{
    return bus::NewCall(TheSession().bus.get(), kDisplayConfig, kDisplayConfigPath, kDisplayConfig, method);
}

void ReportUnreadable(const char* method)
{
    Report(std::string("GNOME's display service's answer to ") + method + " could not be read");
}

void ReportNoTable(const NarrowText& connector)
{
    Report("GNOME's display service has no gamma table for monitor '" + ShownText(connector, kShownNameBytes) +
           "': mutter drives it through no CRTC");
}

// Whether the dictionary (a{sv}) that `m` is at holds `key` as true; the
// dictionary is read past. A malformed one leaves `m` inside it, where the
// caller's next read fails.
bool TrueEntry(sd_bus_message* m, const char* key)
{
    bool value = false;
    if (bus::SdBus().message_enter_container(m, 'a', "{sv}") <= 0) {
        return false;
    }
    while (bus::SdBus().message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (bus::SdBus().message_read(m, "s", &name) < 0) {
            return false;
        }
        int entry = 0;
        if (std::strcmp(name, key) == 0 && bus::SdBus().message_enter_container(m, 'v', "b") > 0) {
            if (bus::SdBus().message_read(m, "b", &entry) < 0 || bus::SdBus().message_exit_container(m) < 0) {
                return false;
            }
            value = entry != 0;
        } else if (bus::SdBus().message_skip(m, "v") < 0) {
            return false;
        }
        if (bus::SdBus().message_exit_container(m) < 0) {
            return false;
        }
    }
    return bus::SdBus().message_exit_container(m) >= 0 && value;
}

// The value of one entry of an output's properties that the backend takes
// (`primary`, b; `edid`, ay), read past; false when it cannot be read. An
// entry of another type is none of these.
bool ReadOutputEntry(sd_bus_message* m, const char* name, Output& output)
{
    const bool primary = std::strcmp(name, "primary") == 0;
    const bool edid = std::strcmp(name, "edid") == 0;
    if (!primary && !edid) {
        return bus::SdBus().message_skip(m, "v") >= 0;
    }
    if (bus::SdBus().message_enter_container(m, 'v', primary ? "b" : "ay") <= 0) {
        return bus::SdBus().message_skip(m, "v") >= 0;
    }
    if (primary) {
        int value = 0;
        if (bus::SdBus().message_read(m, "b", &value) < 0) {
            return false;
        }
        output.primary = value != 0;
    } else {
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (bus::SdBus().message_read_array(m, 'y', &bytes, &size) < 0) {
            return false;
        }
        const auto* first = static_cast<const unsigned char*>(bytes);
        output.edid.assign(first, first + (size <= kLongestEdid ? size : 0));
    }
    return bus::SdBus().message_exit_container(m) >= 0;
}

// The output's properties (a{sv}) that `m` is at, read past. A malformed
// dictionary leaves `m` inside it, where the caller's next read fails.
bool ReadOutputProperties(sd_bus_message* m, Output& output)
{
    if (bus::SdBus().message_enter_container(m, 'a', "{sv}") <= 0) {
        return false;
    }
    while (bus::SdBus().message_enter_container(m, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (bus::SdBus().message_read(m, "s", &name) < 0 || !ReadOutputEntry(m, name, output) ||
            bus::SdBus().message_exit_container(m) < 0) {
            return false;
        }
    }
    return bus::SdBus().message_exit_container(m) >= 0;
}

bool ReadCrtcs(sd_bus_message* m, Resources& resources)
{
    if (bus::SdBus().message_enter_container(m, 'a', "(uxiiiiiuaua{sv})") <= 0) {
        return false;
    }
    int entered = 0;
    while ((entered = bus::SdBus().message_enter_container(m, 'r', "uxiiiiiuaua{sv}")) > 0) {
        Crtc crtc;
        if (bus::SdBus().message_read(m, "u", &crtc.id) < 0 || bus::SdBus().message_skip(m, "x") < 0 ||
            bus::SdBus().message_read(m, "ii", &crtc.x, &crtc.y) < 0 || bus::SdBus().message_skip(m, "iiiuaua{sv}") < 0 ||
            bus::SdBus().message_exit_container(m) < 0) {
            return false;
        }
        resources.crtcs.push_back(crtc);
    }
    return entered == 0 && bus::SdBus().message_exit_container(m) >= 0;
}

bool ReadOutputs(sd_bus_message* m, Resources& resources)
{
    if (bus::SdBus().message_enter_container(m, 'a', "(uxiausauaua{sv})") <= 0) {
        return false;
    }
    int entered = 0;
    while ((entered = bus::SdBus().message_enter_container(m, 'r', "uxiausauaua{sv}")) > 0) {
        Output output;
        const char* name = nullptr;
        if (bus::SdBus().message_skip(m, "ux") < 0 || bus::SdBus().message_read(m, "i", &output.crtc) < 0 ||
            bus::SdBus().message_skip(m, "au") < 0 || bus::SdBus().message_read(m, "s", &name) < 0 ||
            bus::SdBus().message_skip(m, "auau") < 0) {
            return false;
        }
        output.name = name;
        if (!ReadOutputProperties(m, output) || bus::SdBus().message_exit_container(m) < 0) {
            return false;
        }
        resources.outputs.push_back(std::move(output));
    }
    return entered == 0 && bus::SdBus().message_exit_container(m) >= 0;
}

std::optional<Resources> ReadResources(std::string* problem = nullptr)
{
    const bus::Message reply = Judge(Ask(DisplayConfigCall("GetResources")), "GetResources", kResourcesSignature,
                                     problem);
    if (reply == nullptr) {
        return std::nullopt;
    }
    Resources resources;
    if (bus::SdBus().message_read(reply.get(), "u", &resources.serial) < 0 || !ReadCrtcs(reply.get(), resources) ||
        !ReadOutputs(reply.get(), resources)) {
        ReportUnreadable("GetResources");
        return std::nullopt;
    }
    return resources;
}

// The resources of the current layout, asked once until the monitors change.
Resources* CurrentResources()
{
    Session& session = TheSession();
    if (!session.resources || session.monitorsChanged) {
        session.monitorsChanged = false;
        session.resources = ReadResources();
    }
    return session.resources ? &*session.resources : nullptr;
}

// GetCrtcGamma's three planes, one after another; empty when mutter has
// none; none when it could not be had or read (reported).
std::optional<std::vector<std::uint16_t>> GetCrtcGamma(Resources& resources, std::uint32_t crtc)
{
    bus::Message call = DisplayConfigCall("GetCrtcGamma");
    if (call == nullptr || bus::SdBus().message_append(call.get(), "uu", resources.serial, crtc) < 0) {
        return std::nullopt;
    }
    const bus::Message reply = Answer(call, "GetCrtcGamma", "aqaqaq");
    if (reply == nullptr) {
        return std::nullopt;
    }
    const std::uint16_t* planes[kRampPlanes] = {};
    std::size_t entries[kRampPlanes] = {};
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        const void* values = nullptr;
        std::size_t bytes = 0;
        if (bus::SdBus().message_read_array(reply.get(), 'q', &values, &bytes) < 0) {
            ReportUnreadable("GetCrtcGamma");
            return std::nullopt;
        }
        planes[plane] = static_cast<const std::uint16_t*>(values);
        entries[plane] = bytes / sizeof(std::uint16_t);
    }
    if (entries[1] != entries[0] || entries[2] != entries[0]) {
        Report("GNOME's display service answered GetCrtcGamma with planes of unequal length (" +
               std::to_string(entries[0]) + ", " + std::to_string(entries[1]) + " and " + std::to_string(entries[2]) +
               " entries)");
        return std::nullopt;
    }
    std::vector<std::uint16_t> table;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        table.insert(table.end(), planes[plane], planes[plane] + entries[plane]);
    }
    std::erase_if(resources.sizes, [crtc](const auto& known) { return known.first == crtc; });
    resources.sizes.emplace_back(crtc, entries[0]);
    return table;
}

// Entries per plane of a CRTC's table, read once while the serial stays.
std::optional<std::size_t> TableSize(Resources& resources, std::uint32_t crtc)
{
    const auto known = std::ranges::find(resources.sizes, crtc, &std::pair<std::uint32_t, std::size_t>::first);
    if (known != resources.sizes.end()) {
        return known->second;
    }
    const std::optional<std::vector<std::uint16_t>> table = GetCrtcGamma(resources, crtc);
    return table ? std::optional<std::size_t>(table->size() / kRampPlanes) : std::nullopt;
}

// One monitor of GetCurrentState: its connector and current mode's size.
struct StateMonitor {
    NarrowText connector;
    int width = 0;
    int height = 0;
};

bool ReadStateMonitor(sd_bus_message* m, StateMonitor& monitor)
{
    const char* connector = nullptr;
    if (bus::SdBus().message_enter_container(m, 'r', "ssss") <= 0 || bus::SdBus().message_read(m, "s", &connector) < 0 ||
        bus::SdBus().message_skip(m, "sss") < 0 || bus::SdBus().message_exit_container(m) < 0 ||
        bus::SdBus().message_enter_container(m, 'a', "(siiddada{sv})") <= 0) {
        return false;
    }
    monitor.connector = connector;
    int entered = 0;
    while ((entered = bus::SdBus().message_enter_container(m, 'r', "siiddada{sv}")) > 0) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (bus::SdBus().message_skip(m, "s") < 0 || bus::SdBus().message_read(m, "ii", &width, &height) < 0 ||
            bus::SdBus().message_skip(m, "ddad") < 0) {
            return false;
        }
        if (TrueEntry(m, "is-current")) {
            monitor.width = width;
            monitor.height = height;
        }
        if (bus::SdBus().message_exit_container(m) < 0) {
            return false;
        }
    }
    return entered == 0 && bus::SdBus().message_exit_container(m) >= 0 && bus::SdBus().message_skip(m, "a{sv}") >= 0;
}

// The monitors that show a picture: those of GetCurrentState's logical
// monitors, at the logical monitor's place, with their mode's size.
std::optional<std::vector<MonitorInfo>> ReadCurrentState(sd_bus_message* m)
{
    std::vector<StateMonitor> known;
    if (bus::SdBus().message_skip(m, "u") < 0 ||
        bus::SdBus().message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})") <= 0) {
        return std::nullopt;
    }
    int entered = 0;
    while ((entered = bus::SdBus().message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}")) > 0) {
        StateMonitor monitor;
        if (!ReadStateMonitor(m, monitor) || bus::SdBus().message_exit_container(m) < 0) {
            return std::nullopt;
        }
        known.push_back(monitor);
    }
    if (entered < 0 || bus::SdBus().message_exit_container(m) < 0 ||
        bus::SdBus().message_enter_container(m, 'a', "(iiduba(ssss)a{sv})") <= 0) {
        return std::nullopt;
    }
    std::vector<MonitorInfo> monitors;
    while ((entered = bus::SdBus().message_enter_container(m, 'r', "iiduba(ssss)a{sv}")) > 0) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        int primary = 0;
        if (bus::SdBus().message_read(m, "ii", &x, &y) < 0 || bus::SdBus().message_skip(m, "du") < 0 ||
            bus::SdBus().message_read(m, "b", &primary) < 0 || bus::SdBus().message_enter_container(m, 'a', "(ssss)") <= 0) {
            return std::nullopt;
        }
        const char* connector = nullptr;
        int read = 0;
        while ((read = bus::SdBus().message_read(m, "(ssss)", &connector, nullptr, nullptr, nullptr)) > 0) {
            const auto found = std::ranges::find(known, NarrowText(connector), &StateMonitor::connector);
            if (found != known.end()) {
                monitors.push_back({found->connector, x, y, found->width, found->height, 0, primary != 0});
            }
        }
        if (read < 0 || bus::SdBus().message_exit_container(m) < 0 || bus::SdBus().message_skip(m, "a{sv}") < 0 ||
            bus::SdBus().message_exit_container(m) < 0) {
            return std::nullopt;
        }
    }
    return entered == 0 ? std::optional(std::move(monitors)) : std::nullopt;
}

// The monitors, with their tables' sizes when `withSizes`.
std::optional<std::vector<MonitorInfo>> ReadMonitors(bool withSizes)
{
    const bus::Message state = Answer(DisplayConfigCall("GetCurrentState"), "GetCurrentState", kCurrentStateSignature);
    if (state == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<MonitorInfo>> monitors = ReadCurrentState(state.get());
    if (!monitors) {
        ReportUnreadable("GetCurrentState");
        return std::nullopt;
    }
    if (!withSizes) {
        return monitors;
    }
    Resources* resources = CurrentResources();
    if (resources == nullptr) {
        return std::nullopt;
    }
    for (MonitorInfo& monitor : *monitors) {
        if (const Crtc* crtc = resources->CrtcOf(monitor.name)) {
            const std::optional<std::size_t> size = TableSize(*resources, crtc->id);
            if (!size) {
                return std::nullopt;
            }
            monitor.gammaSize = static_cast<int>(*size);
        }
    }
    return monitors;
}

bool AppendPlanes(sd_bus_message* call, const std::vector<std::uint16_t>& table)
{
    const std::size_t size = table.size() / kRampPlanes;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        if (bus::SdBus().message_append_array(call, 'q', table.data() + static_cast<std::size_t>(plane) * size,
                                        size * sizeof(std::uint16_t)) < 0) {
            return false;
        }
    }
    return true;
}

int OnStopped(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* path = bus::SdBus().message_get_path(m);
    for (Calibration* calibration : TheSession().calibrations) {
        if (path != nullptr && calibration->path == path) {
            calibration->stopped = true;
        }
    }
    return 0;
}

int OnOwnerChanged(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    // The match names DisplayConfig's name alone.
    if (bus::SdBus().message_read(m, "sss", &name, &oldOwner, &newOwner) >= 0 && *newOwner == '\0') {
        TheSession().serviceGone = true;
    }
    return 0;
}

// A change of the layout is read afresh by the next call. The signal may
// come while a call waits for its reply, with the resources in use: they
// stay until then.
int OnMonitorsChanged(sd_bus_message*, void*, sd_bus_error*)
{
    TheSession().monitorsChanged = true;
    return 0;
}

// The signals that tell a hold that it may have ended, asked for before the
// first set: a one-shot command needs none of them. The matches go out
// ahead of the next call, within its deadline.
void Watch()
{
    Session& session = TheSession();
    if (session.watching) {
        return;
    }
    session.watching = true;
    sd_bus_slot* owner = nullptr;
    sd_bus_slot* monitors = nullptr;
    sd_bus_slot* stopped = nullptr;
    if (bus::SdBus().add_match_async(session.bus.get(), &owner,
                               "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                               "member='NameOwnerChanged',arg0='org.gnome.Mutter.DisplayConfig'",
                               OnOwnerChanged, nullptr, nullptr) < 0 ||
        bus::SdBus().match_signal_async(session.bus.get(), &monitors, kDisplayConfig, kDisplayConfigPath, kDisplayConfig,
                                  "MonitorsChanged", OnMonitorsChanged, nullptr, nullptr) < 0 ||
        bus::SdBus().match_signal_async(session.bus.get(), &stopped, kColorManager, nullptr, kCalibration, "Stopped",
                                  OnStopped, nullptr, nullptr) < 0) {
        session.usable = false;
        Report("cannot watch GNOME's display service on the session bus");
    }
    session.ownerMatch.reset(owner);
    session.monitorsMatch.reset(monitors);
    session.stoppedMatch.reset(stopped);
}

// Ends a calibration session without waiting for mutter: a stop must end the
// run within a second, and mutter ends the session itself when the run
// leaves the bus.
void StopCalibration(Calibration& calibration)
{
    if (calibration.stopped) {
        return;
    }
    calibration.stopped = true;
    Session& session = TheSession();
    const bus::Message stop =
        bus::NewCall(session.bus.get(), kColorManager, calibration.path.c_str(), kCalibration, "Stop");
    if (stop != nullptr && bus::SdBus().message_set_expect_reply(stop.get(), 0) >= 0) {
        bus::SdBus().send(session.bus.get(), stop.get(), nullptr);
    }
}

// Whether an error says that mutter offers no calibration session (before mutter 49).
bool NoCalibrationOffered(const bus::CallResult& result)
{
    return result.end == bus::CallEnd::Refused &&
           (result.errorName == kServiceUnknown || result.errorName == kNameHasNoOwner ||
            result.errorName == "org.freedesktop.DBus.Error.UnknownMethod" ||
            result.errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
            result.errorName == "org.freedesktop.DBus.Error.UnknownInterface");
}

// Opens the monitor's calibration session and reads its table's size; none
// with `offered` false where mutter has no such sessions, and none with the
// problem reported where it refused.
std::unique_ptr<Calibration> Calibrate(const NarrowText& connector, bool& offered)
{
    Session& session = TheSession();
    bus::Message call =
        bus::NewCall(session.bus.get(), kColorManager, kColorManagerPath, kColorManager, "CalibrateMonitor");
    if (call == nullptr || bus::SdBus().message_append(call.get(), "s", connector.c_str()) < 0) {
        return nullptr;
    }
    bus::CallResult result = Ask(call);
    offered = !NoCalibrationOffered(result);
    const bus::Message reply = offered ? Judge(std::move(result), "CalibrateMonitor", "o") : nullptr;
    const char* path = nullptr;
    if (reply == nullptr || bus::SdBus().message_read(reply.get(), "o", &path) < 0) {
        return nullptr;
    }
    auto calibration = std::make_unique<Calibration>();
    calibration->path = path;
    session.calibrations.push_back(calibration.get());
    bus::Message get = bus::NewCall(session.bus.get(), kColorManager, path, "org.freedesktop.DBus.Properties", "Get");
    if (get == nullptr || bus::SdBus().message_append(get.get(), "ss", kCalibration, "GammaLutSize") < 0) {
        StopCalibration(*calibration);
        return nullptr;
    }
    const bus::Message size = Answer(get, "GammaLutSize", "v");
    std::uint32_t entries = 0;
    if (size == nullptr || bus::SdBus().message_read(size.get(), "v", "u", &entries) < 0) {
        if (size != nullptr) {
            ReportUnreadable("GammaLutSize");
        }
        StopCalibration(*calibration);
        return nullptr;
    }
    calibration->size = static_cast<int>(std::min<std::uint32_t>(entries, 65536));
    return calibration;
}

// Sends a table and says, when the answer did not come in time, that the
// table may still be applied.
bool SendTable(const bus::Message& call, const char* method)
{
    bus::CallResult result = Ask(call);
    const bool late = result.end == bus::CallEnd::Deadline;
    const bool answered = Judge(std::move(result), method, "") != nullptr;
    if (late) {
        ReportSetMayFollow();
    }
    return answered;
}

bool SetThroughCalibration(GnomeScreen& screen, const GammaRamp& ramp)
{
    if (screen.calibration->size <= 0) {
        ReportNoTable(screen.connector);
        return false;
    }
    bus::Message call = bus::NewCall(TheSession().bus.get(), kColorManager, screen.calibration->path.c_str(),
                                     kCalibration, "SetCrtcGammaLut");
    const std::size_t size = static_cast<std::size_t>(screen.calibration->size);
    return call != nullptr && AppendPlanes(call.get(), ResampledPlanes(ramp, size)) &&
           SendTable(call, "SetCrtcGammaLut");
}

bool SetThroughDisplayConfig(GnomeScreen& screen, const GammaRamp& ramp)
{
    Resources* resources = CurrentResources();
    if (resources == nullptr) {
        return false;
    }
    const Crtc* crtc = resources->CrtcOf(screen.connector);
    const std::optional<std::size_t> size = crtc ? TableSize(*resources, crtc->id) : std::optional<std::size_t>(0);
    if (!size) {
        return false;
    }
    if (*size == 0) {
        ReportNoTable(screen.connector);
        return false;
    }
    std::vector<std::uint16_t> table = ResampledPlanes(ramp, *size);
    bus::Message call = DisplayConfigCall("SetCrtcGamma");
    if (call == nullptr || bus::SdBus().message_append(call.get(), "uu", resources->serial, crtc->id) < 0 ||
        !AppendPlanes(call.get(), table) || !SendTable(call, "SetCrtcGamma")) {
        return false;
    }
    screen.held = std::move(table);
    return true;
}

// GetResources is the first call of every command: its answer, kept, also
// tells that mutter is there.
bool GnomeStart(std::string& reason)
{
    if (!InDesktopSession("GNOME")) {
        return false;
    }
    std::string error;
    if (bus::LoadSdBus(error) == nullptr) {
        reason = "cannot load the GNOME backend: " + error;
        return false;
    }
    Session& session = TheSession();
    sd_bus* raw = nullptr;
    const int opened = bus::OpenBus(bus::SdBus().open_user, &raw, kDeadline);
    if (opened == -EAGAIN) {
        reason = StopRequestPending() ? "" : "the session bus took no connection within 5 seconds: its queue is full";
        return false;
    }
    if (opened < 0) {
        reason = std::string("cannot reach the session bus for GNOME's display service: ") + std::strerror(-opened);
        return false;
    }
    session.bus.reset(raw);
    session.resources = ReadResources(&reason);
    return session.resources.has_value();
}

bool GnomeEnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    std::optional<std::vector<MonitorInfo>> listed = ReadMonitors(true);
    if (!listed) {
        return false;
    }
    monitors = std::move(*listed);
    return true;
}

ScreenHandle NewScreen(const NarrowText& connector)
{
    auto screen = std::make_unique<GnomeScreen>();
    screen->connector = connector;
    return HandleOf(screen.release());
}

// A monitor that GetResources knows through a CRTC needs no more asking;
// one without (a virtual monitor) is looked for among all monitors.
ScreenHandle GnomeCreateDCW(const NarrowText& deviceName)
{
    const Resources* resources = CurrentResources();
    if (resources == nullptr) {
        return nullptr;
    }
    if (resources->CrtcOf(deviceName) != nullptr) {
        return NewScreen(deviceName);
    }
    const std::optional<std::vector<MonitorInfo>> listed = ReadMonitors(false);
    if (!listed || std::ranges::find(*listed, deviceName, &MonitorInfo::name) == listed->end()) {
        return nullptr;
    }
    return NewScreen(deviceName);
}

// Monitor 1 of the tool's numbering: the primary, otherwise the top-left
// monitor. The primary's output in GetResources says so itself; where no
// output with a CRTC is the primary (a virtual monitor may be), all
// monitors are asked for.
ScreenHandle GnomeGetDC()
{
    const Resources* resources = CurrentResources();
    if (resources == nullptr) {
        return nullptr;
    }
    const Output* first = nullptr;
    const Crtc* firstCrtc = nullptr;
    for (const Output& output : resources->outputs) {
        const Crtc* crtc = output.primary ? resources->CrtcOf(output.name) : nullptr;
        if (crtc != nullptr && (first == nullptr || std::pair(crtc->x, crtc->y) < std::pair(firstCrtc->x, firstCrtc->y))) {
            first = &output;
            firstCrtc = crtc;
        }
    }
    if (first != nullptr) {
        return NewScreen(first->name);
    }
    std::optional<std::vector<MonitorInfo>> listed = ReadMonitors(false);
    const std::optional<MonitorInfo> monitorOne = listed ? MonitorOne(std::move(*listed)) : std::nullopt;
    return monitorOne ? NewScreen(monitorOne->name) : nullptr;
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

// The EDID that mutter read from the monitor, as GetResources tells it.
bool GnomeGetMonitorEdid(const NarrowText& deviceName, std::vector<unsigned char>& edid)
{
    const Resources* resources = CurrentResources();
    if (resources == nullptr) {
        return false;
    }
    const auto output = std::ranges::find(resources->outputs, deviceName, &Output::name);
    if (output == resources->outputs.end() || output->edid.empty()) {
        return false;
    }
    edid = output->edid;
    return true;
}

bool GnomeGetDeviceGammaRamp(ScreenHandle handle, GammaRamp& ramp)
{
    const GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    Resources* resources = screen != nullptr ? CurrentResources() : nullptr;
    if (resources == nullptr) {
        return false;
    }
    const Crtc* crtc = resources->CrtcOf(screen->connector);
    const std::optional<std::vector<std::uint16_t>> table =
        crtc ? GetCrtcGamma(*resources, crtc->id) : std::optional(std::vector<std::uint16_t>{});
    if (!table) {
        return false;
    }
    if (table->empty()) {
        ReportNoTable(screen->connector);
        return false;
    }
    const std::size_t size = table->size() / kRampPlanes;
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        ResampleRamp(std::span(*table).subspan(static_cast<std::size_t>(plane) * size, size), PlaneOf(ramp, plane));
    }
    return true;
}

// Through a calibration session where mutter offers one, which the first set
// learns by asking for it.
bool GnomeSetDeviceGammaRamp(ScreenHandle handle, const GammaRamp& ramp)
{
    GnomeScreen* screen = StateOf<GnomeScreen>(handle);
    if (screen == nullptr) {
        return false;
    }
    Watch();
    Session& session = TheSession();
    if (session.calibrates != false && (screen->calibration == nullptr || screen->calibration->stopped)) {
        bool offered = true;
        screen->calibration = Calibrate(screen->connector, offered);
        session.calibrates = offered;
        if (offered && screen->calibration == nullptr) {
            return false;
        }
    }
    return session.calibrates == true ? SetThroughCalibration(*screen, ramp) : SetThroughDisplayConfig(*screen, ramp);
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
    Resources* resources = CurrentResources();
    const Crtc* crtc = resources != nullptr ? resources->CrtcOf(screen->connector) : nullptr;
    if (crtc == nullptr || screen->held.empty()) {
        return false;
    }
    const std::optional<std::vector<std::uint16_t>> table = GetCrtcGamma(*resources, crtc->id);
    return table == screen->held;
}

int GnomeGetEventDescriptor() { return bus::SdBus().get_fd(TheSession().bus.get()); }

ServerState GnomeDispatchEvents()
{
    Session& session = TheSession();
    return bus::Dispatch(session.bus.get()) && !session.serviceGone ? ServerState::answering : ServerState::gone;
}

}  // namespace

const DisplayCalls gnomeDisplayCalls = {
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
    .GetMonitorEdid = GnomeGetMonitorEdid,
};

}  // namespace kelvara
