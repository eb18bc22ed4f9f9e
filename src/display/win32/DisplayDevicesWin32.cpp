// The display devices (USER32): which are attached to the desktop, where
// they are on it, and which is the primary.
#include <windows.h>

#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/win32/DisplayDevicesWin32.h"

namespace kelvara {

namespace {

std::vector<DISPLAY_DEVICEW> DisplayDevices(const DisplayDeviceCalls& calls)
{
    std::vector<DISPLAY_DEVICEW> devices;
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; calls.EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        devices.push_back(device);
    }
    return devices;
}

std::wstring NameOf(const DISPLAY_DEVICEW& device)
{
    return std::wstring(device.DeviceName, wcsnlen(device.DeviceName, std::size(device.DeviceName)));
}

bool IsAttached(const DISPLAY_DEVICEW& device) { return (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0; }

// A device whose name the code page cannot hold could be neither shown nor
// chosen by name, and one whose current mode Windows does not give has no
// place on the desktop to show: both are left out.
std::optional<MonitorInfo> MonitorOf(const DISPLAY_DEVICEW& device, const DisplayDeviceCalls& calls)
{
    const std::wstring name = NameOf(device);
    const std::optional<NarrowText> narrowName = ToNarrowText(std::u16string(name.begin(), name.end()));
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!narrowName || !calls.EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &mode)) {
        return std::nullopt;
    }
    return MonitorInfo{*narrowName,
                       static_cast<int>(mode.dmPosition.x),
                       static_cast<int>(mode.dmPosition.y),
                       static_cast<int>(mode.dmPelsWidth),
                       static_cast<int>(mode.dmPelsHeight),
                       256,
                       (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0};
}

}  // namespace

const DisplayDeviceCalls user32DisplayDeviceCalls = {::EnumDisplayDevicesW, ::EnumDisplaySettingsW};

bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors, const DisplayDeviceCalls& calls)
{
    const std::vector<DISPLAY_DEVICEW> devices = DisplayDevices(calls);
    if (devices.empty()) {
        return false;
    }
    for (const DISPLAY_DEVICEW& device : devices) {
        if (!IsAttached(device)) {
            continue;
        }
        if (std::optional<MonitorInfo> monitor = MonitorOf(device, calls)) {
            monitors.push_back(std::move(*monitor));
        }
    }
    return true;
}

bool Win32EnumDisplayDevicesW(std::vector<MonitorInfo>& monitors)
{
    return Win32EnumDisplayDevicesW(monitors, user32DisplayDeviceCalls);
}

bool IsAttachedDisplayDevice(const std::wstring& deviceName, const DisplayDeviceCalls& calls)
{
    for (const DISPLAY_DEVICEW& device : DisplayDevices(calls)) {
        if (IsAttached(device) && NameOf(device) == deviceName) {
            return true;
        }
    }
    return false;
}

std::optional<std::wstring> PrimaryDisplayDeviceName(const DisplayDeviceCalls& calls)
{
    for (const DISPLAY_DEVICEW& device : DisplayDevices(calls)) {
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            return NameOf(device);
        }
    }
    return std::nullopt;
}

}  // namespace kelvara
