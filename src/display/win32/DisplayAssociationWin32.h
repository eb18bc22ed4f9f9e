#pragma once

#include <windows.h>

#include <string>

#include "display/DisplayCalls.h"
#include "display/win32/DisplayPathsWin32.h"

namespace kelvara {

// mscms's calls of Windows 10 build 20348 on that associate a profile with a
// display in the association list of a colour mode, as Microsoft's
// documentation declares them: MinGW-w64 10's <icm.h> does not, and Wine 8
// does not export them. The scope is a WCS_PROFILE_MANAGEMENT_SCOPE.
using ColorProfileAddDisplayAssociationCall = HRESULT(WINAPI*)(UINT32 scope, PCWSTR profileName,
                                                               LUID targetAdapterId, UINT32 sourceId,
                                                               BOOL setAsDefault, BOOL associateAsAdvancedColor);
using ColorProfileRemoveDisplayAssociationCall = HRESULT(WINAPI*)(UINT32 scope, PCWSTR profileName,
                                                                  LUID targetAdapterId, UINT32 sourceId,
                                                                  BOOL dissociateAdvancedColor);

// Where the calls are found, and the display configuration that keys them;
// the Wine tests put calls of their own in their place.
struct DisplayAssociationCalls {
    // Null where the system has no such call.
    ColorProfileAddDisplayAssociationCall (*FindColorProfileAddDisplayAssociation)();
    ColorProfileRemoveDisplayAssociationCall (*FindColorProfileRemoveDisplayAssociation)();
    DisplayConfigCalls displayConfig;
};

extern const DisplayAssociationCalls mscmsDisplayAssociationCalls;

// Makes the installed profile `profileName` (its name in the colour folder)
// the current user's default in the association list of `mode` of the
// display device `deviceName` (\\.\DISPLAYn): the Advanced Color list in
// HDR, the standard one in SDR with automatic colour management, the lists
// that ProfileSubtypeOf asks. Keyed by the target's adapter and the source
// of the device's first active path, as ColorProfileGetDisplayDefault is.
// Refused, with why in `reason`, where the call is missing, the device has
// no active path or Windows fails.
ColorOutcome AddDisplayAssociation(const std::wstring& deviceName, const std::wstring& profileName, AdvancedColor mode,
                                   std::string& reason,
                                   const DisplayAssociationCalls& calls = mscmsDisplayAssociationCalls);

// Ends the current user's association of the profile in the same list.
ColorOutcome RemoveDisplayAssociation(const std::wstring& deviceName, const std::wstring& profileName,
                                      AdvancedColor mode, std::string& reason,
                                      const DisplayAssociationCalls& calls = mscmsDisplayAssociationCalls);

}  // namespace kelvara
