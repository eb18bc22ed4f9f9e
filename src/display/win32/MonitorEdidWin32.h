#pragma once

#include <vector>

#include "common/NarrowText.h"

namespace kelvara {

// The EDID of the monitor that the display device (\\.\DISPLAY1) shows, as
// Windows keeps it: the EDID value of the monitor device's "Device
// Parameters" key, found through SetupAPI by the driver key that its DeviceID
// ends in. False when the device shows no monitor or Windows keeps none.
bool Win32GetMonitorEdid(const NarrowText& deviceName, std::vector<unsigned char>& edid);

}  // namespace kelvara
