#pragma once

#include <string>

#include "common/NarrowText.h"

namespace kelvara {

// Inside the D-Bus module: the file name of the default profile that colord
// (org.freedesktop.ColorManager on the system bus) has for the display device of output `outputName` (its XRANDR_name); false
// when colord does not run, knows no such device, or the device has no
// profile. It asks only a colord that already runs, and waits for it half
// a second at most in all.
bool ColordProfileFile(const NarrowText& outputName, NarrowText& fileName);

}  // namespace kelvara
