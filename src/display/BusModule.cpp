// The backends and services on D-Bus live in a module of their own
// (kelvara-dbus.so), loaded only by the runs that need it: linked in,
// libsystemd would be loaded by every run, X11's too. GNOME's backend is
// tried in a GNOME Wayland session only; colord is asked only where a
// system bus is there to ask.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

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

// The system bus's socket, where no address names another.
bool SystemBusThere()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    return access("/run/dbus/system_bus_socket", F_OK) == 0;
}

}  // namespace

// The module's table says the same of itself; the core reads it here.
const DisplayCalls gnomeDisplayCalls =
    ForwardedCalls<&gnome>("gnome", {.readsBack = true, .setOutlivesProcess = false}, GnomeModuleStart);

bool ColordProfileFile(const NarrowText& outputName, std::u16string& lcsFilename)
{
    if (outputName.empty() || !SystemBusThere()) {
        return false;
    }
    using Lookup = bool (*)(const NarrowText&, std::u16string&);
    std::string error;
    const auto lookup = reinterpret_cast<Lookup>(ModuleSymbol("kelvaraColordProfileFile", error));
    return lookup != nullptr && lookup(outputName, lcsFilename);
}

}  // namespace kelvara
