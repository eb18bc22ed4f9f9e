// The tool's side of GNOME's backend: tried in a GNOME session only, where it
// loads the D-Bus module and takes the module's table.
#include <string>

#include "display/dbus/BusModule.h"
#include "display/dbus/ForwardedCalls.h"
#include "display/gnome/DisplayCallsGnome.h"
#include "display/posix/SessionDesktop.h"

namespace kelvara {

namespace {

const DisplayCalls* gnome = nullptr;

bool GnomeModuleStart(std::string& reason)
{
    if (!InDesktopSession("GNOME")) {
        return false;
    }
    std::string error;
    gnome = static_cast<const DisplayCalls*>(BusModuleSymbol("kelvaraGnomeDisplayCalls", error));
    if (gnome == nullptr) {
        reason = "cannot load the GNOME backend: " + error;
        return false;
    }
    return gnome->Start(reason);
}

}  // namespace

// The module's table says the same of itself; the core reads it here.
const DisplayCalls gnomeDisplayCalls =
    ForwardedCalls<&gnome>("gnome", {.readsBack = true, .setOutlivesProcess = false, .loadsDefaultProfile = true},
                           GnomeModuleStart);

}  // namespace kelvara
