#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// A Plasma session, which takes no gamma from clients: it says so and touches nothing.
extern const DisplayCalls plasmaDisplayCalls;

// KWin's output profiles, the colour management that the Plasma table brings.
extern const ColorManagementCalls plasmaColorManagement;

}  // namespace kelvara
