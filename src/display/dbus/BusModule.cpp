// The backends and services on D-Bus live in a module of their own
// (kelvara-dbus.so), loaded only by the runs that need it: linked in,
// libsystemd would be loaded by every run, X11's too. colord is asked only
// where it runs, which a call over the system bus's socket tells first.
#include "display/dbus/BusModule.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "display/dbus/BusNameOwner.h"
#include "display/posix/ToolModule.h"

namespace kelvara {

namespace {

constexpr const char* kModuleName = "kelvara-dbus.so";

// Loaded once a run; null, with the reason kept, when it cannot be.
void* Module(std::string& error)
{
    static std::string failure;
    static void* const library = OpenToolModule(kModuleName, failure);
    error = failure;
    return library;
}

// The report waits no longer than this to learn whether colord runs.
constexpr auto kOwnerDeadline = std::chrono::milliseconds(250);

// The system bus's socket, where no address names another.
std::string SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : "unix:path=/run/dbus/system_bus_socket";
}

bool AskColordProfileFile(const NarrowText& monitorName, NarrowText& fileName)
{
    // Loading the module and connecting with sd-bus cost about as much as the
    // rest of the run: not for a colord that does not run.
    if (monitorName.empty() ||
        AskNameOwner(SystemBusAddress(), "org.freedesktop.ColorManager", kOwnerDeadline) == NameOwner::NotOwned) {
        return false;
    }
    using Lookup = bool (*)(const NarrowText&, NarrowText&);
    std::string error;
    const auto lookup = reinterpret_cast<Lookup>(BusModuleSymbol("kelvaraColordProfileFile", error));
    return lookup != nullptr && lookup(monitorName, fileName);
}

}  // namespace

void* BusModuleSymbol(const char* name, std::string& error)
{
    void* library = Module(error);
    if (library == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        error = std::string(name) + " missing";
    }
    return symbol;
}

const ColorManagementCalls colordColorManagement = {.DefaultProfileFile = AskColordProfileFile};

}  // namespace kelvara
