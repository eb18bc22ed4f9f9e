#pragma once

#include <chrono>
#include <string>

namespace kelvara {

enum class NameOwner {
    Owned,
    NotOwned,  // no process owns the name: the service is not running
    Unknown,   // the bus could not be asked this way (not a local socket, or it refused)
};

// Whether a process owns `name` on the bus at `address` (a D-Bus address
// such as "unix:path=/run/dbus/system_bus_socket"), asked with the bus's
// NameHasOwner over the socket itself: the few bytes of that one call cost a
// small part of loading a bus library and connecting with it. A bus that
// does not answer within `deadline` counts as one where the name is not owned.
NameOwner AskNameOwner(const std::string& address, const std::string& name, std::chrono::milliseconds deadline);

}  // namespace kelvara
