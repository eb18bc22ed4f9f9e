#pragma once

// The EDID of a monitor as the X server keeps it: the RandR output property
// EDID, which the server's driver fills from the monitor.
#include <vector>

#include "common/NarrowText.h"

namespace kelvara::x11 {

// The EDID of the output of that name among those that show a picture:
// bytes of 8 bits, as many as there are up to 256 blocks of 128; false when
// the output is not there, has no EDID property, or the server cannot be asked.
bool GetMonitorEdid(const NarrowText& outputName, std::vector<unsigned char>& edid);

}  // namespace kelvara::x11
