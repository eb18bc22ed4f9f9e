// Windows' own calibration loader (mscms), asked whether it is on.
#include <windows.h>

#include "display/win32/CalibrationManagementWin32.h"

namespace kelvara {

namespace {

// Wine 8 exports the call only as a stub that ends the process when called,
// and has no calibration loader: under Wine (ntdll's wine_get_version) it is
// not made. Kelvara.exe imports mscms for SelectCMM, so the module is loaded
// whenever the call can be there; before Windows 7 it is not.
WcsGetCalibrationManagementStateCall FindInMscms()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
        return nullptr;
    }
    const HMODULE mscms = ::GetModuleHandleW(L"mscms.dll");
    if (mscms == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<WcsGetCalibrationManagementStateCall>(
        reinterpret_cast<void*>(::GetProcAddress(mscms, "WcsGetCalibrationManagementState")));
}

}  // namespace

const CalibrationManagementCalls mscmsCalibrationManagementCalls = {FindInMscms};

bool CalibrationManagementOn(const CalibrationManagementCalls& calls)
{
    const WcsGetCalibrationManagementStateCall call = calls.FindWcsGetCalibrationManagementState();
    BOOL enabled = FALSE;
    return call != nullptr && call(&enabled) && enabled;
}

}  // namespace kelvara
