// What the Win32 layer establishes about a refused ramp, through answers of
// its own in place of Windows' (Wine has no Advanced Color and no
// GdiIcmGammaRange): one line per case, "NAME: advanced color A, no gamma
// ramp G, default range R". Then the marks of two monitors, \\.\DISPLAY1
// and \\.\DISPLAY2, one line each, "NAME DEVICE: hdr H, no-gamma G". Last,
// the facts of Wine's own answers for \\.\DISPLAY1 and the screen's DC.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <vector>

#include "display/win32/RefusalFactsWin32.h"

namespace {

// The case that the answers below give.
struct Answers {
    bool gammaCaps;
    bool gammaReads;  // GetDeviceGammaRamp gives a ramp
    std::optional<DWORD> range;  // none: the value is not there
    const wchar_t* advancedColorDevice;  // \\.\DISPLAYn, whose target has Advanced Color on; null: none
};
Answers answers;

int WINAPI Caps(HDC, int index) { return index == COLORMGMTCAPS && answers.gammaCaps ? CM_GAMMA_RAMP : 0; }

BOOL WINAPI ReadRamp(HDC, LPVOID) { return answers.gammaReads ? TRUE : FALSE; }

LSTATUS WINAPI Registry(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD, PVOID data, LPDWORD size)
{
    const bool asked = key == HKEY_LOCAL_MACHINE &&
                       std::wcscmp(subKey, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM") == 0 &&
                       std::wcscmp(value, L"GdiIcmGammaRange") == 0 && flags == RRF_RT_REG_DWORD &&
                       *size == sizeof(DWORD);
    if (!asked || !answers.range) {
        return ERROR_FILE_NOT_FOUND;
    }
    *static_cast<DWORD*>(data) = *answers.range;
    return ERROR_SUCCESS;
}

// Two active paths: source 0 is \\.\DISPLAY1 on target 10, source 1 \\.\DISPLAY2 on target 11.
LONG WINAPI Sizes(UINT32 flags, UINT32* paths, UINT32* modes)
{
    *paths = 2;
    *modes = 0;
    return flags == QDC_ONLY_ACTIVE_PATHS ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

LONG WINAPI Query(UINT32, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                  DISPLAYCONFIG_MODE_INFO*, DISPLAYCONFIG_TOPOLOGY_ID*)
{
    for (UINT32 i = 0; i < 2; ++i) {
        paths[i] = DISPLAYCONFIG_PATH_INFO{};
        paths[i].sourceInfo.id = i;
        paths[i].targetInfo.id = 10 + i;
    }
    *pathCount = 2;
    *modeCount = 0;
    return ERROR_SUCCESS;
}

LONG WINAPI DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* header)
{
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME && header->id < 2) {
        auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(header);
        std::swprintf(source->viewGdiDeviceName, CCHDEVICENAME, L"\\\\.\\DISPLAY%u", header->id + 1);
        return ERROR_SUCCESS;
    }
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO && header->size >= sizeof(
            DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO)) {
        auto* color = reinterpret_cast<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*>(header);
        const unsigned onTarget =
            answers.advancedColorDevice == nullptr ? 0 : 10 + (answers.advancedColorDevice[11] - L'1');
        color->advancedColorSupported = 1;
        color->advancedColorEnabled = header->id == onTarget ? 1 : 0;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

const kelvara::RefusalFactCalls kCalls = {Caps, Registry, Sizes, Query, DeviceInfo, ReadRamp};

struct Case {
    const char* name;
    Answers answers;
    const wchar_t* device;
};

const Case kCases[] = {
    {"plain", {true, true, std::nullopt, nullptr}, L"\\\\.\\DISPLAY1"},
    {"range lifted", {true, true, 256, nullptr}, L"\\\\.\\DISPLAY1"},
    {"range 255", {true, true, 255, nullptr}, L"\\\\.\\DISPLAY1"},
    {"no gamma caps", {false, false, 256, nullptr}, L"\\\\.\\DISPLAY1"},
    {"no gamma caps, a ramp read", {false, true, 256, nullptr}, L"\\\\.\\DISPLAY1"},
    {"hdr on this device", {true, true, 256, L"\\\\.\\DISPLAY2"}, L"\\\\.\\DISPLAY2"},
    {"hdr on the other device", {true, true, 256, L"\\\\.\\DISPLAY2"}, L"\\\\.\\DISPLAY1"},
    {"device not known", {true, true, 256, L"\\\\.\\DISPLAY1"}, L""},
};

// The answers do not depend on the DC, so each case gives both monitors the same capability.
const Case kMonitorCases[] = {
    {"monitors", {true, true, std::nullopt, nullptr}, nullptr},
    {"monitors, hdr on the second", {true, true, std::nullopt, L"\\\\.\\DISPLAY2"}, nullptr},
    {"monitors without gamma caps", {false, false, 256, L"\\\\.\\DISPLAY1"}, nullptr},
    {"monitors without gamma caps that read a ramp", {false, true, 256, nullptr}, nullptr},
};

void Print(const char* name, const kelvara::RefusalFacts& facts)
{
    std::printf("%s: advanced color %d, no gamma ramp %d, default range %d\n", name, facts.advancedColor,
                facts.noGammaRamp, facts.defaultRange);
}

}  // namespace

int wmain()
{
    for (const Case& c : kCases) {
        answers = c.answers;
        Print(c.name, kelvara::Win32RefusalFacts(nullptr, c.device, kCalls));
    }
    for (const Case& c : kMonitorCases) {
        answers = c.answers;
        std::vector<kelvara::MonitorInfo> monitors(2);
        monitors[0].name = "\\\\.\\DISPLAY1";
        monitors[1].name = "\\\\.\\DISPLAY2";
        kelvara::MarkColorFacts(monitors, kCalls);
        for (const kelvara::MonitorInfo& monitor : monitors) {
            std::printf("%s %s: hdr %d, no-gamma %d\n", c.name, monitor.name.c_str(), monitor.advancedColor,
                        monitor.noGammaRamp);
        }
    }
    const HDC screen = GetDC(nullptr);
    Print("wine", kelvara::Win32RefusalFacts(screen, L"\\\\.\\DISPLAY1"));
    ReleaseDC(nullptr, screen);
    return 0;
}
