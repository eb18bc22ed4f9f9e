#include <optional>
#include <vector>

#include "driver/Run.h"

// The command line's bytes are NarrowText as they come.
int main(int argc, char** argv)
{
    const std::vector<std::optional<kelvara::NarrowText>> arguments(argv, argv + argc);
    return kelvara::RunKelvara(
        {kelvara::x11DisplayCalls, kelvara::posixFileCalls, kelvara::posixWaitCalls, kelvara::lcmsProfileCalls},
        arguments);
}
