#pragma once

#include "common/NarrowText.h"
#include "display/DisplayCalls.h"

namespace kelvara {

// The file name of the default profile that colord (org.freedesktop.ColorManager
// on the system bus) has for the display device of output `outputName` (its
// XRANDR_name); false when colord does not run, knows no such device, or the
// device has no profile. It asks only a colord that already runs, over one
// connection made by hand, and waits for it half a second at most in all.
bool ColordProfileFile(const NarrowText& outputName, NarrowText& fileName);

// colord as the core asks it: the default profile of a monitor, and the
// installs of ColordInstallCalls.cpp.
extern const ColorManagementCalls colordColorManagement;

}  // namespace kelvara
