#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Monitor.h"

namespace kelvara {

// The USER32 calls that list the display devices and give their modes. Wine
// lists no device that is detached from the desktop and always lists the
// primary first, so the Wine tests put devices of their own in their place.
struct DisplayDeviceCalls {
    decltype(&::EnumDisplayDevicesW) EnumDisplayDevicesW;
    decltype(&::EnumDisplaySettingsW) EnumDisplaySettingsW;
};

extern const DisplayDeviceCalls user32DisplayDeviceCalls;

// The display devices attached to the desktop, as monitors of gamma size 256,
// in Windows' order; false when Windows lists no display device at all.
bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors, const DisplayDeviceCalls& calls);
// The same through USER32.
bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors);

// Whether a display device of this name is attached to the desktop now.
bool IsAttachedDisplayDevice(const std::wstring& deviceName,
                             const DisplayDeviceCalls& calls = user32DisplayDeviceCalls);

// The device name of the primary display device, when Windows lists one.
std::optional<std::wstring> PrimaryDisplayDeviceName(const DisplayDeviceCalls& calls = user32DisplayDeviceCalls);

}  // namespace kelvara
