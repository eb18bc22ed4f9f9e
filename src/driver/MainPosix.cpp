#include <optional>
#include <vector>

#include "display/dbus/ColordProfile.h"
#include "display/gnome/DisplayCallsGnome.h"
#include "display/plasma/DisplayCallsPlasma.h"
#include "display/wayland/DisplayCallsWayland.h"
#include "display/x11/DisplayCallsX11.h"
#include "driver/Run.h"

// The command line's bytes are NarrowText as they come.
int main(int argc, char** argv)
{
    const std::vector<std::optional<kelvara::NarrowText>> arguments(argv, argv + argc);
    // GNOME's and Plasma's Wayland sessions first, known by their names
    // alone: neither compositor offers wlroots' gamma control. Then a Wayland
    // compositor that offers it; X11 refuses XWayland with a line of its own.
    // A GNOME session on X11 takes X11: RandR reads and keeps the table there.
    static constexpr const kelvara::DisplayCalls* kDisplays[] = {
        &kelvara::gnomeDisplayCalls, &kelvara::plasmaDisplayCalls, &kelvara::waylandDisplayCalls,
        &kelvara::x11DisplayCalls};
    return kelvara::RunKelvara({kDisplays, kelvara::posixFileCalls, kelvara::posixWaitCalls, kelvara::lcmsProfileCalls,
                                &kelvara::colordColorManagement},
                               arguments);
}
