#pragma once

#include <optional>
#include <string>

#include "display/DisplayCalls.h"

namespace kelvara {

// Windows' colour management (mscms): the colour folder's profiles and their
// association with a monitor, per user where Windows allows it, else for the
// machine.
extern const ColorManagementCalls win32ColorManagement;

// The DeviceID of the monitor that the display device (\\.\DISPLAY1) shows,
// "MONITOR\hardware id\{class}\instance", by which mscms knows it; none
// when the device shows no monitor.
std::optional<std::wstring> MonitorDeviceId(const NarrowText& deviceName);

}  // namespace kelvara
