// What the Win32 layer establishes about a refused ramp, through answers of
// its own in place of Windows' (Wine has no Advanced Color and no
// GdiIcmGammaRange): one line per case, "NAME: advanced color A, no gamma
// ramp G, default range R", A being off, wcg or hdr. Then the marks of two
// monitors, \\.\DISPLAY1 and \\.\DISPLAY2, one line each, "NAME DEVICE:
// advanced color A, no-gamma G". Last, the facts of Wine's own answers for
// \\.\DISPLAY1 and the screen's DC.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "display/win32/RefusalFactsWin32.h"

namespace {

// The old type's bits: advancedColorSupported, advancedColorEnabled, wideColorEnforced.
constexpr UINT32 kSupported = 1, kEnabled = 2, kWideColorEnforced = 4;

// What the target of one display device answers of its Advanced Color;
// the other target answers SDR, and the old type's kSupported alone.
struct ColorAnswer {
    const wchar_t* device;       // \\.\DISPLAYn; null: no device's target is in Advanced Color
    std::optional<UINT32> mode;  // the newer type's activeColorMode; none: before 24H2, the type refused
    UINT32 oldBits;
};

// The case that the answers below give.
struct Answers {
    bool gammaCaps;
    bool gammaReads;  // GetDeviceGammaRamp gives a ramp
    std::optional<DWORD> range;  // none: the value is not there
    ColorAnswer color;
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

bool OnTargetOf(const DISPLAYCONFIG_DEVICE_INFO_HEADER& header, const wchar_t* device)
{
    return device != nullptr && header.id == 10u + (device[11] - L'1');
}

// Each type is answered only at its own size, as Windows does.
LONG WINAPI DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* header)
{
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME && header->id < 2 &&
        header->size == sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(header);
        std::swprintf(source->viewGdiDeviceName, CCHDEVICENAME, L"\\\\.\\DISPLAY%u", header->id + 1);
        return ERROR_SUCCESS;
    }
    const ColorAnswer& color = answers.color;
    const bool onTarget = OnTargetOf(*header, color.device);
    // DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO_2: the header's 20 bytes, the bits, the
    // colour encoding, the bits per channel, then activeColorMode at byte 32.
    if (header->type == 15 && header->size == 36) {
        if (!color.mode) {
            return ERROR_INVALID_PARAMETER;
        }
        const UINT32 mode = onTarget ? *color.mode : 0;
        std::memcpy(reinterpret_cast<char*>(header) + 32, &mode, sizeof mode);
        return ERROR_SUCCESS;
    }
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO &&
        header->size == sizeof(DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO)) {
        reinterpret_cast<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*>(header)->value = onTarget ? color.oldBits : kSupported;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

const kelvara::RefusalFactCalls kCalls = {Caps, Registry, {Sizes, Query, DeviceInfo}, ReadRamp};

struct Case {
    const char* name;
    Answers answers;
    const wchar_t* device;
};

constexpr ColorAnswer kNoAdvancedColor = {nullptr, std::nullopt, 0};
constexpr const wchar_t* kDisplay1 = L"\\\\.\\DISPLAY1";
constexpr const wchar_t* kDisplay2 = L"\\\\.\\DISPLAY2";

const Case kCases[] = {
    {"plain", {true, true, std::nullopt, kNoAdvancedColor}, kDisplay1},
    {"range lifted", {true, true, 256, kNoAdvancedColor}, kDisplay1},
    {"range 255", {true, true, 255, kNoAdvancedColor}, kDisplay1},
    {"no gamma caps", {false, false, 256, kNoAdvancedColor}, kDisplay1},
    {"no gamma caps, a ramp read", {false, true, 256, kNoAdvancedColor}, kDisplay1},
    {"hdr on this device", {true, true, 256, {kDisplay2, std::nullopt, kSupported | kEnabled}}, kDisplay2},
    {"hdr on the other device", {true, true, 256, {kDisplay2, std::nullopt, kSupported | kEnabled}}, kDisplay1},
    {"device not known", {true, true, 256, {kDisplay1, std::nullopt, kSupported | kEnabled}}, L""},
    // Windows 11 24H2 answers the mode itself; its old type's advancedColorEnabled holds for WCG as for HDR.
    {"24H2 sdr", {true, true, 256, {kDisplay1, 0, kSupported}}, kDisplay1},
    {"24H2 wcg", {true, true, 256, {kDisplay1, 1, kSupported | kEnabled}}, kDisplay1},
    {"24H2 hdr", {true, true, 256, {kDisplay1, 2, kSupported | kEnabled}}, kDisplay1},
    {"24H2 sdr over the old type's word", {true, true, 256, {kDisplay1, 0, kSupported | kEnabled}}, kDisplay1},
    {"24H2 wcg on the other device", {true, true, 256, {kDisplay2, 1, kSupported | kEnabled}}, kDisplay1},
    // Before 24H2 the newer type is refused: the old one tells colour-managed SDR by wideColorEnforced.
    {"older sdr", {true, true, 256, {kDisplay1, std::nullopt, kSupported}}, kDisplay1},
    {"older wcg", {true, true, 256, {kDisplay1, std::nullopt, kSupported | kEnabled | kWideColorEnforced}},
     kDisplay1},
    {"older hdr", {true, true, 256, {kDisplay1, std::nullopt, kSupported | kEnabled}}, kDisplay1},
    {"hdr without gamma caps", {false, false, 256, {kDisplay1, 2, kSupported | kEnabled}}, kDisplay1},
};

// The answers do not depend on the DC, so each case gives both monitors the same capability.
const Case kMonitorCases[] = {
    {"monitors", {true, true, std::nullopt, kNoAdvancedColor}, nullptr},
    {"monitors, hdr on the second", {true, true, std::nullopt, {kDisplay2, std::nullopt, kSupported | kEnabled}},
     nullptr},
    {"monitors, wcg on the second", {true, true, std::nullopt, {kDisplay2, 1, kSupported | kEnabled}}, nullptr},
    {"monitors without gamma caps", {false, false, 256, {kDisplay1, std::nullopt, kSupported | kEnabled}}, nullptr},
    {"monitors without gamma caps that read a ramp", {false, true, 256, kNoAdvancedColor}, nullptr},
};

const char* NameOf(kelvara::AdvancedColor advancedColor)
{
    switch (advancedColor) {
    case kelvara::AdvancedColor::off:
        return "off";
    case kelvara::AdvancedColor::wcg:
        return "wcg";
    case kelvara::AdvancedColor::hdr:
        return "hdr";
    }
    return "?";
}

void Print(const char* name, const kelvara::RefusalFacts& facts)
{
    std::printf("%s: advanced color %s, no gamma ramp %d, default range %d\n", name, NameOf(facts.advancedColor),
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
            std::printf("%s %s: advanced color %s, no-gamma %d\n", c.name, monitor.name.c_str(),
                        NameOf(monitor.advancedColor), monitor.noGammaRamp);
        }
    }
    const HDC screen = GetDC(nullptr);
    Print("wine", kelvara::Win32RefusalFacts(screen, kDisplay1));
    ReleaseDC(nullptr, screen);
    return 0;
}
