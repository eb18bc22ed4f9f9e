#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "display/dbus/ColordProfile.h"
#include "display/gnome/DisplayCallsGnome.h"
#include "display/plasma/DisplayCallsPlasma.h"
#include "display/wayland/DisplayCallsWayland.h"
#include "display/x11/DisplayCallsX11.h"
#include "driver/Run.h"

namespace {

// A standard descriptor that came closed would be the number that the next
// open takes, the display's connection's: the tool's lines would go to the
// display server. Each closed one is held with /dev/null opened the other
// way round, so that a use of it still fails as on a closed descriptor (a
// closed standard output is one that cannot be written). False, said on
// standard error where it is open, when that cannot be done.
bool HoldClosedStandardDescriptors()
{
    constexpr int kOtherWayRound[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, as those below it are open.
        const int held = open("/dev/null", kOtherWayRound[descriptor]);
        if (held != descriptor) {
            std::fprintf(stderr, "kelvara: descriptor %d is closed and /dev/null cannot be opened to hold it\n",
                         descriptor);
            return false;
        }
    }
    return true;
}

}  // namespace

// The command line's bytes are NarrowText as they come.
int main(int argc, char** argv)
{
    if (!HoldClosedStandardDescriptors()) {
        return 1;
    }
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
