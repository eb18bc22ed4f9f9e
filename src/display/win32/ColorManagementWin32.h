#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// Windows' colour management (mscms): the colour folder's profiles and their
// association with a monitor, per user where Windows allows it, else for the
// machine.
extern const ColorManagementCalls win32ColorManagement;

}  // namespace kelvara
