// Built into the D-Bus module (kelvara-dbus.so); the tool reaches it through
// colordColorManagement (BusModule.cpp).
#include "display/dbus/ColordProfile.h"

#include <algorithm>
#include <chrono>

#include "display/dbus/BusCall.h"

namespace kelvara {

namespace {

using Clock = std::chrono::steady_clock;

// A report waits no longer than this for a profile name.
constexpr auto kColordDeadline = std::chrono::milliseconds(500);

constexpr const char* kColord = "org.freedesktop.ColorManager";

std::chrono::milliseconds Left(Clock::time_point end)
{
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                    std::chrono::milliseconds(0));
}

// One property of one of colord's objects; the reply is left inside the variant.
bus::Message GetProperty(sd_bus* bus, const char* path, const char* interface, const char* property,
                         const char* type, Clock::time_point end)
{
    bus::Message call = bus::NewCall(bus, kColord, path, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr || sd_bus_message_append(call.get(), "ss", interface, property) < 0) {
        return nullptr;
    }
    bus::CallResult result = bus::Call(bus, call.get(), Left(end));
    if (result.end != bus::CallEnd::Answered ||
        sd_bus_message_enter_container(result.reply.get(), 'v', type) <= 0) {
        return nullptr;
    }
    return std::move(result.reply);
}

}  // namespace

bool ColordProfileFile(const NarrowText& outputName, NarrowText& fileName)
{
    if (outputName.empty()) {
        return false;
    }
    const Clock::time_point end = Clock::now() + kColordDeadline;
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return false;
    }
    const bus::Bus bus(raw);
    bus::Message find =
        bus::NewCall(bus.get(), kColord, "/org/freedesktop/ColorManager", kColord, "FindDeviceByProperty");
    if (find == nullptr || sd_bus_message_append(find.get(), "ss", "XRANDR_name", outputName.c_str()) < 0) {
        return false;
    }
    const bus::CallResult device = bus::Call(bus.get(), find.get(), Left(end));
    const char* devicePath = nullptr;
    if (device.end != bus::CallEnd::Answered || sd_bus_message_read(device.reply.get(), "o", &devicePath) < 0) {
        return false;
    }
    // The default profile is the first of the device's.
    const bus::Message profiles =
        GetProperty(bus.get(), devicePath, "org.freedesktop.ColorManager.Device", "Profiles", "ao", end);
    const char* profilePath = nullptr;
    if (profiles == nullptr || sd_bus_message_enter_container(profiles.get(), 'a', "o") <= 0 ||
        sd_bus_message_read(profiles.get(), "o", &profilePath) <= 0) {
        return false;
    }
    const bus::Message file =
        GetProperty(bus.get(), profilePath, "org.freedesktop.ColorManager.Profile", "Filename", "s", end);
    const char* name = nullptr;
    if (file == nullptr || sd_bus_message_read(file.get(), "s", &name) <= 0 || *name == '\0') {
        return false;
    }
    fileName = name;
    return true;
}

// The module's entry for the tool.
extern "C" [[gnu::visibility("default")]] bool kelvaraColordProfileFile(const NarrowText& outputName,
                                                                        NarrowText& fileName)
{
    return ColordProfileFile(outputName, fileName);
}

}  // namespace kelvara
