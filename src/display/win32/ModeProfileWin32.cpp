// The profile Windows uses for a display in its colour mode (mscms, Windows
// 10 build 20348 on), loaded at run time: older Windows and Wine lack it.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "display/win32/ModeProfileWin32.h"

namespace kelvara {

namespace {

ColorProfileGetDisplayDefaultCall FindDisplayDefault()
{
    return FindInMscms<ColorProfileGetDisplayDefaultCall>("ColorProfileGetDisplayDefault");
}

ColorProfileGetDisplayUserScopeCall FindDisplayUserScope()
{
    return FindInMscms<ColorProfileGetDisplayUserScopeCall>("ColorProfileGetDisplayUserScope");
}

// The longest path Windows has.
constexpr std::size_t kLongestName = 32767;

// The name ColorProfileGetDisplayDefault gives goes back with LocalFree.
struct FreeLocal {
    void operator()(wchar_t* name) const { ::LocalFree(name); }
};

// A user who chose no associations of their own uses the system's.
UINT32 ScopeOf(const DisplayPath& path, ColorProfileGetDisplayUserScopeCall userScope)
{
    UINT32 scope = kScopeSystemWide;
    if (FAILED(userScope(path.targetAdapterId, path.sourceId, &scope))) {
        return kScopeSystemWide;
    }
    return scope;
}

}  // namespace

const ModeProfileCalls mscmsModeProfileCalls = {
    FindDisplayDefault, FindDisplayUserScope,
    {::GetDisplayConfigBufferSizes, ::QueryDisplayConfig, ::DisplayConfigGetDeviceInfo}};

UINT32 ProfileSubtypeOf(AdvancedColor advancedColor)
{
    return advancedColor == AdvancedColor::hdr ? kExtendedDisplayColorMode : kStandardDisplayColorMode;
}

ModeProfile Win32ModeProfile(const std::wstring& deviceName, std::u16string& profileName,
                             const ModeProfileCalls& calls)
{
    const ColorProfileGetDisplayDefaultCall displayDefault = calls.FindColorProfileGetDisplayDefault();
    const ColorProfileGetDisplayUserScopeCall userScope = calls.FindColorProfileGetDisplayUserScope();
    const std::optional<DisplayPath> path = ActivePathOf(deviceName, calls.displayConfig);
    if (displayDefault == nullptr || userScope == nullptr || !path) {
        return ModeProfile::notAsked;
    }
    const AdvancedColor advancedColor = AdvancedColorOf(deviceName, calls.displayConfig);
    LPWSTR name = nullptr;
    const HRESULT result = displayDefault(ScopeOf(*path, userScope), path->targetAdapterId, path->sourceId,
                                          kProfileTypeIcc, ProfileSubtypeOf(advancedColor), &name);
    const std::unique_ptr<wchar_t, FreeLocal> owned(name);
    if (SUCCEEDED(result) && name != nullptr && *name != L'\0') {
        profileName.assign(name, name + wcsnlen(name, kLongestName));
        return ModeProfile::named;
    }
    return advancedColor == AdvancedColor::off ? ModeProfile::notAsked : ModeProfile::none;
}

}  // namespace kelvara
