#pragma once

#include <windows.h>

#include <string>

#include "display/DisplayCalls.h"
#include "display/win32/DisplayPathsWin32.h"

namespace kelvara {

// mscms's display profile calls of Windows 10 build 20348 on, which
// MinGW-w64 10's <icm.h> does not declare and Wine 8 does not export, with
// the values of their enumerations as Microsoft's <icm.h> has them.
inline constexpr UINT32 kScopeSystemWide = 0;    // WCS_PROFILE_MANAGEMENT_SCOPE_SYSTEM_WIDE
inline constexpr UINT32 kScopeCurrentUser = 1;   // WCS_PROFILE_MANAGEMENT_SCOPE_CURRENT_USER
inline constexpr UINT32 kProfileTypeIcc = 0;     // CPT_ICC
inline constexpr UINT32 kStandardDisplayColorMode = 7;  // CPST_STANDARD_DISPLAY_COLOR_MODE
inline constexpr UINT32 kExtendedDisplayColorMode = 8;  // CPST_EXTENDED_DISPLAY_COLOR_MODE

// A call of mscms that Windows may lack; null then. Kelvara.exe imports
// mscms for SelectCMM, so the module is loaded whenever the call can be there.
template <typename Call>
Call FindInMscms(const char* name)
{
    const HMODULE mscms = ::GetModuleHandleW(L"mscms.dll");
    if (mscms == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(mscms, name)));
}

using ColorProfileGetDisplayDefaultCall = HRESULT(WINAPI*)(UINT32 scope, LUID targetAdapterId, UINT32 sourceId,
                                                           UINT32 profileType, UINT32 profileSubType,
                                                           LPWSTR* profileName);
using ColorProfileGetDisplayUserScopeCall = HRESULT(WINAPI*)(LUID targetAdapterId, UINT32 sourceId, UINT32* scope);

// Where the calls are found, and the display configuration that keys them;
// the Wine tests put calls of their own in their place.
struct ModeProfileCalls {
    // Null where the system has no such call.
    ColorProfileGetDisplayDefaultCall (*FindColorProfileGetDisplayDefault)();
    ColorProfileGetDisplayUserScopeCall (*FindColorProfileGetDisplayUserScope)();
    DisplayConfigCalls displayConfig;
};

extern const ModeProfileCalls mscmsModeProfileCalls;

// The subtype of the association list that Windows takes a display's
// profile from in each mode: the standard list in SDR, with or without
// automatic colour management, the extended (Advanced Color) list in HDR.
UINT32 ProfileSubtypeOf(AdvancedColor advancedColor);

// The default profile of the display device `deviceName` in the mode its
// display is in, asked with ColorProfileGetDisplayDefault keyed by the
// target's adapter and the source of its first active path, in the scope
// that ColorProfileGetDisplayUserScope says the user's associations are in.
// Not asked where the calls are missing or the device has no active path;
// in SDR without colour management a profile that cannot be had leaves the
// answer to the older calls as well, while in Advanced Color those answer
// no profile whatever is associated.
ModeProfile Win32ModeProfile(const std::wstring& deviceName, std::u16string& profileName,
                             const ModeProfileCalls& calls = mscmsModeProfileCalls);

}  // namespace kelvara
