// What Windows tells about a display device that refused a gamma ramp: the
// display configuration (USER32), the DC's capabilities (GDI32) and the
// registry (ADVAPI32).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/NarrowTextWin32.h"
#include "display/win32/RefusalFactsWin32.h"

namespace kelvara {

namespace {

// The active paths whose source is the display device; none when Windows
// gives no display configuration (before Windows 7, or under Wine).
bool AdvancedColorOn(const std::wstring& deviceName, const RefusalFactCalls& calls)
{
    UINT32 pathCount = 0;
    UINT32 modeCount = 0;
    if (deviceName.empty() ||
        calls.GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
    if (calls.QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(),
                                 nullptr) != ERROR_SUCCESS) {
        return false;
    }
    paths.resize(pathCount);
    for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = path.sourceInfo.adapterId;
        source.header.id = path.sourceInfo.id;
        if (calls.DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS ||
            deviceName != source.viewGdiDeviceName) {
            continue;
        }
        DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO color{};
        color.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
        color.header.size = sizeof color;
        color.header.adapterId = path.targetInfo.adapterId;
        color.header.id = path.targetInfo.id;
        if (calls.DisplayConfigGetDeviceInfo(&color.header) == ERROR_SUCCESS && color.advancedColorEnabled) {
            return true;
        }
    }
    return false;
}

bool RangeLifted(const RefusalFactCalls& calls)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    return calls.RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM",
                              L"GdiIcmGammaRange", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
           value == 256;
}

bool HasGammaRamp(HDC dc, const RefusalFactCalls& calls)
{
    if ((calls.GetDeviceCaps(dc, COLORMGMTCAPS) & CM_GAMMA_RAMP) != 0) {
        return true;
    }
    WORD ramp[3][256];
    return calls.GetDeviceGammaRamp(dc, ramp) != FALSE;
}

struct DeleteDc {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};

}  // namespace

const RefusalFactCalls windowsRefusalFactCalls = {::GetDeviceCaps, ::RegGetValueW, ::GetDisplayConfigBufferSizes,
                                                  ::QueryDisplayConfig, ::DisplayConfigGetDeviceInfo,
                                                  ::GetDeviceGammaRamp};

RefusalFacts Win32RefusalFacts(HDC dc, const std::wstring& deviceName, const RefusalFactCalls& calls)
{
    RefusalFacts facts;
    facts.advancedColor = AdvancedColorOn(deviceName, calls);
    facts.noGammaRamp = !HasGammaRamp(dc, calls);
    facts.defaultRange = !RangeLifted(calls);
    return facts;
}

// A display device whose DC cannot be made is left unmarked: nothing is
// established about it.
void MarkColorFacts(std::vector<MonitorInfo>& monitors, const RefusalFactCalls& calls)
{
    for (MonitorInfo& monitor : monitors) {
        const std::optional<std::wstring> deviceName = ToWideText(monitor.name);
        if (!deviceName) {
            continue;
        }
        const std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDc> dc(
            ::CreateDCW(deviceName->c_str(), nullptr, nullptr, nullptr));
        if (!dc) {
            continue;
        }
        const RefusalFacts facts = Win32RefusalFacts(dc.get(), *deviceName, calls);
        monitor.advancedColor = facts.advancedColor;
        monitor.noGammaRamp = facts.noGammaRamp;
    }
}

}  // namespace kelvara
