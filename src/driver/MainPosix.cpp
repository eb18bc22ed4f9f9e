#include <optional>
#include <vector>

#include "driver/Run.h"

// The command line's bytes are NarrowText as they come.
int main(int argc, char** argv)
{
    const std::vector<std::optional<kelvara::NarrowText>> arguments(argv, argv + argc);
    // A Wayland compositor that offers the gamma control first; X11 refuses
    // XWayland with a line of its own.
    static constexpr const kelvara::DisplayCalls* kDisplays[] = {&kelvara::waylandDisplayCalls,
                                                                  &kelvara::x11DisplayCalls};
    return kelvara::RunKelvara(
        {kDisplays, kelvara::posixFileCalls, kelvara::posixWaitCalls, kelvara::lcmsProfileCalls}, arguments);
}
