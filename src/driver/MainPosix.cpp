#include <optional>
#include <vector>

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
    return kelvara::RunKelvara(
        {kDisplays, kelvara::posixFileCalls, kelvara::posixWaitCalls, kelvara::lcmsProfileCalls}, arguments);
}
