// The backends and services on D-Bus live in a module of their own
// (kelvara-dbus.so), loaded only by the runs that need it: linked in,
// libsystemd would be loaded by every run, X11's too. GNOME's backend is
// tried in a GNOME Wayland session only; colord is asked only where it runs,
// which a call over the system bus's socket tells first.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "display/BusNameOwner.h"
#include "display/ColordProfile.h"
#include "display/DisplayCalls.h"
#include "display/ForwardedCalls.h"
#include "display/SessionDesktop.h"
#include "display/ToolModule.h"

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

void* ModuleSymbol(const char* name, std::string& error)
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

const DisplayCalls* gnome = nullptr;

bool GnomeModuleStart(std::string& reason)
{
    if (!InDesktopSession("GNOME")) {
        return false;
    }
    std::string error;
    gnome = static_cast<const DisplayCalls*>(ModuleSymbol("kelvaraGnomeDisplayCalls", error));
    if (gnome == nullptr) {
        reason = "cannot load the GNOME backend: " + error;
        return false;
    }
    return gnome->Start(reason);
}

// The report waits no longer than this to learn whether colord runs.
constexpr auto kOwnerDeadline = std::chrono::milliseconds(250);

// The system bus's socket, where no address names another.
std::string SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : "unix:path=/run/dbus/system_bus_socket";
}

}  // namespace

// The module's table says the same of itself; the core reads it here.
const DisplayCalls gnomeDisplayCalls =
    ForwardedCalls<&gnome>("gnome", {.readsBack = true, .setOutlivesProcess = false}, GnomeModuleStart);

bool ColordProfileFile(const NarrowText& outputName, std::u16string& lcsFilename)
{
    // Loading the module and connecting with sd-bus cost about as much as the
    // rest of the run: not for a colord that does not run.
    if (outputName.empty() ||
        AskNameOwner(SystemBusAddress(), "org.freedesktop.ColorManager", kOwnerDeadline) == NameOwner::NotOwned) {
        return false;
    }
    using Lookup = bool (*)(const NarrowText&, std::u16string&);
    std::string error;
    const auto lookup = reinterpret_cast<Lookup>(ModuleSymbol("kelvaraColordProfileFile", error));
    return lookup != nullptr && lookup(outputName, lcsFilename);
}

}  // namespace kelvara
