// colord's default profile of a monitor for the report's profile line. The
// few calls go over a connection of the tool's own (BusWire.cpp): loading
// sd-bus would cost more than the rest of the run, and the run pays nothing
// more where colord is not there, since the first call, sent with
// auto-start off, is answered by the bus at once.
#include "display/dbus/ColordProfile.h"

#include <cstdlib>
#include <string>

#include "display/dbus/BusWire.h"

namespace kelvara {

namespace {

// A report waits no longer than this for a profile name.
constexpr auto kColordDeadline = std::chrono::milliseconds(500);

constexpr const char* kColord = "org.freedesktop.ColorManager";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The system bus's socket, where no address names another.
std::string SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : "unix:path=/run/dbus/system_bus_socket";
}

}  // namespace

bool ColordProfileFile(const NarrowText& outputName, NarrowText& fileName)
{
    if (outputName.empty()) {
        return false;
    }
    const wire::Clock::time_point end = wire::Clock::now() + kColordDeadline;
    wire::Connection bus;
    if (bus.Open(SystemBusAddress(), end) != wire::Outcome::Answered) {
        return false;
    }
    const wire::Reply device = bus.Call(kColord, "/org/freedesktop/ColorManager", kColord, "FindDeviceByProperty",
                                        {"XRANDR_name", outputName}, end);
    const std::optional<std::string_view> devicePath =
        device.outcome == wire::Outcome::Answered ? wire::ReadString(device.message, device.header, 'o', false)
                                                  : std::nullopt;
    if (!devicePath) {
        return false;
    }
    // The default profile is the first of the device's.
    const wire::Reply profiles =
        bus.Call(kColord, *devicePath, kProperties, "Get", {"org.freedesktop.ColorManager.Device", "Profiles"}, end);
    const std::optional<std::string_view> profilePath =
        profiles.outcome == wire::Outcome::Answered ? wire::ReadFirstPathInVariant(profiles.message, profiles.header)
                                                    : std::nullopt;
    if (!profilePath) {
        return false;
    }
    const wire::Reply file =
        bus.Call(kColord, *profilePath, kProperties, "Get", {"org.freedesktop.ColorManager.Profile", "Filename"}, end);
    const std::optional<std::string_view> name =
        file.outcome == wire::Outcome::Answered ? wire::ReadString(file.message, file.header, 's', true)
                                                : std::nullopt;
    if (!name || name->empty()) {
        return false;
    }
    fileName = NarrowText(*name);
    return true;
}

}  // namespace kelvara
