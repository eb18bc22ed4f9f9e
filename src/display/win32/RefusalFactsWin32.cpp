// What Windows tells about a display device that refused a gamma ramp: the
// display configuration's Advanced Color (USER32), the DC's capabilities
// (GDI32) and the registry (ADVAPI32).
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

// Spelled out rather than copied from user32DisplayConfigCalls: tables of
// imported calls are filled at start-up, in no order across files.
const RefusalFactCalls windowsRefusalFactCalls = {
    ::GetDeviceCaps, ::RegGetValueW,
    {::GetDisplayConfigBufferSizes, ::QueryDisplayConfig, ::DisplayConfigGetDeviceInfo}, ::GetDeviceGammaRamp};

RefusalFacts Win32RefusalFacts(HDC dc, const std::wstring& deviceName, const RefusalFactCalls& calls)
{
    RefusalFacts facts;
    facts.advancedColor = AdvancedColorOf(deviceName, calls.displayConfig);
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
