// A profile associated with a display in the association list of its colour
// mode (mscms, Windows 10 build 20348 on), loaded at run time: older Windows
// and Wine lack the calls.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/NarrowTextWin32.h"
#include "display/win32/DisplayAssociationWin32.h"
#include "display/win32/ModeProfileWin32.h"

namespace kelvara {

namespace {

ColorProfileAddDisplayAssociationCall FindAdd()
{
    return FindInMscms<ColorProfileAddDisplayAssociationCall>("ColorProfileAddDisplayAssociation");
}

ColorProfileRemoveDisplayAssociationCall FindRemove()
{
    return FindInMscms<ColorProfileRemoveDisplayAssociationCall>("ColorProfileRemoveDisplayAssociation");
}

std::string Narrow(const std::wstring& wide)
{
    return ToNarrowText(std::u16string(wide.begin(), wide.end())).value_or("?");
}

std::string Missing(const char* call)
{
    return std::string("mscms has no ") + call +
           ", by which a display in Advanced Color is given its profile: Windows before Windows 10 build 20348 "
           "and Wine lack it";
}

std::string Failed(const char* call, const std::wstring& deviceName, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(call) + " failed for " + Narrow(deviceName) + " (HRESULT " + code + ")";
}

// The path that keys the calls, or why there is none.
std::optional<DisplayPath> PathOrReason(const std::wstring& deviceName, const DisplayConfigCalls& calls,
                                        std::string& reason)
{
    std::optional<DisplayPath> path = ActivePathOf(deviceName, calls);
    if (!path) {
        reason = Narrow(deviceName) + ": Windows gives no active display path of this display device";
    }
    return path;
}

BOOL AdvancedColorList(AdvancedColor mode)
{
    return ProfileSubtypeOf(mode) == kExtendedDisplayColorMode ? TRUE : FALSE;
}

}  // namespace

const DisplayAssociationCalls mscmsDisplayAssociationCalls = {
    FindAdd, FindRemove, {::GetDisplayConfigBufferSizes, ::QueryDisplayConfig, ::DisplayConfigGetDeviceInfo}};

ColorOutcome AddDisplayAssociation(const std::wstring& deviceName, const std::wstring& profileName, AdvancedColor mode,
                                   std::string& reason, const DisplayAssociationCalls& calls)
{
    const ColorProfileAddDisplayAssociationCall add = calls.FindColorProfileAddDisplayAssociation();
    if (add == nullptr) {
        reason = Missing("ColorProfileAddDisplayAssociation");
        return ColorOutcome::Refused;
    }
    const std::optional<DisplayPath> path = PathOrReason(deviceName, calls.displayConfig, reason);
    if (!path) {
        return ColorOutcome::Refused;
    }
    const HRESULT result = add(kScopeCurrentUser, profileName.c_str(), path->targetAdapterId, path->sourceId, TRUE,
                               AdvancedColorList(mode));
    if (FAILED(result)) {
        reason = Failed("ColorProfileAddDisplayAssociation", deviceName, result);
        return ColorOutcome::Refused;
    }
    return ColorOutcome::Done;
}

ColorOutcome RemoveDisplayAssociation(const std::wstring& deviceName, const std::wstring& profileName,
                                      AdvancedColor mode, std::string& reason, const DisplayAssociationCalls& calls)
{
    const ColorProfileRemoveDisplayAssociationCall remove = calls.FindColorProfileRemoveDisplayAssociation();
    if (remove == nullptr) {
        reason = Missing("ColorProfileRemoveDisplayAssociation");
        return ColorOutcome::Refused;
    }
    const std::optional<DisplayPath> path = PathOrReason(deviceName, calls.displayConfig, reason);
    if (!path) {
        return ColorOutcome::Refused;
    }
    const HRESULT result = remove(kScopeCurrentUser, profileName.c_str(), path->targetAdapterId, path->sourceId,
                                  AdvancedColorList(mode));
    if (FAILED(result)) {
        reason = Failed("ColorProfileRemoveDisplayAssociation", deviceName, result);
        return ColorOutcome::Refused;
    }
    return ColorOutcome::Done;
}

}  // namespace kelvara
