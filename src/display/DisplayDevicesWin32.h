#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/Monitor.h"

namespace kelvara {

// The display devices attached to the desktop, as monitors of gamma size 256,
// in Windows' order; false when Windows lists no display device at all.
bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors);

// Whether a display device of this name is attached to the desktop now.
bool IsAttachedDisplayDevice(const std::wstring& deviceName);

// The device name of the primary display device, when Windows lists one.
std::optional<std::wstring> PrimaryDisplayDeviceName();

}  // namespace kelvara
