// The Win32 layer's view of display devices that Wine cannot show: the
// primary is the second device Windows lists, and a third one is detached
// from the desktop although Windows still gives it a mode. Prints, one line
// each, the monitors it lists, whether each name counts as attached (the
// check that CreateDCW makes), and the primary's name (the DC that the whole
// screen's gamma calls fall back to).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <vector>

#include "display/win32/DisplayDevicesWin32.h"

namespace {

struct Device {
    const wchar_t* name;
    DWORD stateFlags;
    POINTL position;
    DWORD width;
    DWORD height;
};

const Device kDevices[] = {
    {L"\\\\.\\DISPLAY1", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, {-1280, 0}, 1280, 1024},
    {L"\\\\.\\DISPLAY2", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE, {0, 0}, 1920, 1080},
    {L"\\\\.\\DISPLAY3", 0, {1920, 0}, 800, 600},
};

BOOL WINAPI ListDevice(LPCWSTR, DWORD index, PDISPLAY_DEVICEW device, DWORD)
{
    if (index >= std::size(kDevices)) {
        return FALSE;
    }
    std::wcsncpy(device->DeviceName, kDevices[index].name, std::size(device->DeviceName));
    device->StateFlags = kDevices[index].stateFlags;
    return TRUE;
}

BOOL WINAPI GiveMode(LPCWSTR deviceName, DWORD, DEVMODEW* mode)
{
    for (const Device& device : kDevices) {
        if (std::wcscmp(device.name, deviceName) == 0) {
            mode->dmPosition = device.position;
            mode->dmPelsWidth = device.width;
            mode->dmPelsHeight = device.height;
            return TRUE;
        }
    }
    return FALSE;
}

const kelvara::DisplayDeviceCalls kCalls = {ListDevice, GiveMode};

}  // namespace

int wmain()
{
    std::vector<kelvara::MonitorInfo> monitors;
    if (!kelvara::Win32EnumDisplayDevicesW(monitors, kCalls)) {
        std::printf("no display devices\n");
        return 1;
    }
    for (const kelvara::MonitorInfo& monitor : monitors) {
        std::printf("monitor %s %dx%d+%d+%d gamma %d%s\n", monitor.name.c_str(), monitor.width, monitor.height,
                    monitor.x, monitor.y, monitor.gammaSize, monitor.primary ? " primary" : "");
    }
    for (const wchar_t* name : {L"\\\\.\\DISPLAY1", L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY3", L"\\\\.\\DISPLAY4"}) {
        std::printf("%ls %s\n", name, kelvara::IsAttachedDisplayDevice(name, kCalls) ? "attached" : "not attached");
    }
    const std::optional<std::wstring> primary = kelvara::PrimaryDisplayDeviceName(kCalls);
    std::printf("primary %ls\n", primary ? primary->c_str() : L"none");
    return 0;
}
