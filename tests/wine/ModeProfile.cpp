// The profile of a display's colour mode, through answers of our own in
// place of Windows' display configuration and of mscms's
// ColorProfileGetDisplayUserScope and ColorProfileGetDisplayDefault (Wine 8
// has neither): one line per case, "NAME: asked ASKED; ANSWER", ASKED being
// what ColorProfileGetDisplayDefault was given ("scope S adapter HIGH:LOW
// source N type T subtype U") or "nothing", ANSWER "named FILE", "none" or
// "left to the older calls". Last, the same for Wine's own calls.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "display/win32/ModeProfileWin32.h"

namespace {

// Two active paths, each source on a target of another adapter, as with a
// display on a second GPU: \\.\DISPLAY1 is source 0 of adapter 0:1111 on
// target 10 of adapter 22:3333, \\.\DISPLAY2 source 1 of 0:1111 on target
// 11 of adapter 44:5555.
constexpr LUID kSourceAdapter = {0x1111, 0};
constexpr LUID kTargetAdapters[] = {{0x3333, 0x22}, {0x5555, 0x44}};

struct Answers {
    std::optional<UINT32> mode;    // the newer Advanced Color type's activeColorMode; none: refused
    UINT32 oldBits;                // the old type's: 1 supported, 2 enabled, 4 wide colour enforced
    bool displayDefaultThere;      // mscms exports ColorProfileGetDisplayDefault
    bool userScopeThere;           // and ColorProfileGetDisplayUserScope
    std::optional<UINT32> scope;   // what ColorProfileGetDisplayUserScope answers; none: it fails
    std::optional<const wchar_t*> profile;  // what ColorProfileGetDisplayDefault gives; none: it fails
};
Answers answers;
std::string asked;  // what ColorProfileGetDisplayDefault was given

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
        paths[i].sourceInfo.adapterId = kSourceAdapter;
        paths[i].sourceInfo.id = i;
        paths[i].targetInfo.adapterId = kTargetAdapters[i];
        paths[i].targetInfo.id = 10 + i;
    }
    *pathCount = 2;
    *modeCount = 0;
    return ERROR_SUCCESS;
}

bool SameAdapter(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

// Both targets answer the same Advanced Color; each type only at its own size.
LONG WINAPI DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* header)
{
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME && header->id < 2 &&
        SameAdapter(header->adapterId, kSourceAdapter) && header->size == sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) {
        auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(header);
        std::swprintf(source->viewGdiDeviceName, CCHDEVICENAME, L"\\\\.\\DISPLAY%u", header->id + 1);
        return ERROR_SUCCESS;
    }
    const bool onTarget = (header->id == 10 && SameAdapter(header->adapterId, kTargetAdapters[0])) ||
                          (header->id == 11 && SameAdapter(header->adapterId, kTargetAdapters[1]));
    if (!onTarget) {
        return ERROR_INVALID_PARAMETER;
    }
    if (header->type == 15 && header->size == 36 && answers.mode) {
        std::memcpy(reinterpret_cast<char*>(header) + 32, &*answers.mode, sizeof(UINT32));
        return ERROR_SUCCESS;
    }
    if (header->type == DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO && header->size == 32) {
        std::memcpy(reinterpret_cast<char*>(header) + 20, &answers.oldBits, sizeof(UINT32));
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

HRESULT WINAPI UserScope(LUID adapter, UINT32 source, UINT32* scope)
{
    const bool keyed = (source == 0 && SameAdapter(adapter, kTargetAdapters[0])) ||
                       (source == 1 && SameAdapter(adapter, kTargetAdapters[1]));
    if (!keyed || !answers.scope) {
        return E_INVALIDARG;
    }
    *scope = *answers.scope;
    return S_OK;
}

// The name is given as Windows gives it, to be freed with LocalFree.
HRESULT WINAPI DisplayDefault(UINT32 scope, LUID adapter, UINT32 source, UINT32 type, UINT32 subtype, LPWSTR* name)
{
    char line[128];
    std::snprintf(line, sizeof line, "scope %u adapter %lX:%lX source %u type %u subtype %u", scope,
                  static_cast<unsigned long>(adapter.HighPart), static_cast<unsigned long>(adapter.LowPart), source,
                  type, subtype);
    asked = line;
    if (!answers.profile) {
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    const std::size_t bytes = (std::wcslen(*answers.profile) + 1) * sizeof(wchar_t);
    *name = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, bytes));
    std::memcpy(*name, *answers.profile, bytes);
    return S_OK;
}

kelvara::ColorProfileGetDisplayDefaultCall FindDisplayDefault()
{
    return answers.displayDefaultThere ? DisplayDefault : nullptr;
}
kelvara::ColorProfileGetDisplayUserScopeCall FindUserScope() { return answers.userScopeThere ? UserScope : nullptr; }

const kelvara::ModeProfileCalls kCalls = {FindDisplayDefault, FindUserScope, {Sizes, Query, DeviceInfo}};

struct Case {
    const char* name;
    Answers answers;
    const wchar_t* device;
};

constexpr UINT32 kUser = 1, kSystem = 0;
constexpr UINT32 kSdr = 0, kWcg = 1, kHdr = 2;
constexpr UINT32 kOldSupported = 1, kOldEnabled = 3, kOldWideColor = 7;
constexpr const wchar_t* kDisplay1 = L"\\\\.\\DISPLAY1";

const Case kCases[] = {
    {"sdr", {kSdr, kOldSupported, true, true, kUser, L"sdr.icm"}, kDisplay1},
    {"wcg", {kWcg, kOldEnabled, true, true, kUser, L"wcg.icm"}, kDisplay1},
    {"hdr", {kHdr, kOldEnabled, true, true, kUser, L"hdr.icm"}, kDisplay1},
    {"older hdr", {std::nullopt, kOldEnabled, true, true, kUser, L"hdr.icm"}, kDisplay1},
    {"older wcg", {std::nullopt, kOldWideColor, true, true, kUser, L"wcg.icm"}, kDisplay1},
    {"second display", {kHdr, kOldEnabled, true, true, kUser, L"second.icm"}, L"\\\\.\\DISPLAY2"},
    {"system scope", {kWcg, kOldEnabled, true, true, kSystem, L"system.icm"}, kDisplay1},
    {"scope not told", {kWcg, kOldEnabled, true, true, std::nullopt, L"system.icm"}, kDisplay1},
    {"sdr without a profile", {kSdr, kOldSupported, true, true, kUser, std::nullopt}, kDisplay1},
    {"wcg without a profile", {kWcg, kOldEnabled, true, true, kUser, std::nullopt}, kDisplay1},
    {"hdr with an empty name", {kHdr, kOldEnabled, true, true, kUser, L""}, kDisplay1},
    {"no ColorProfileGetDisplayDefault", {kHdr, kOldEnabled, false, true, kUser, L"hdr.icm"}, kDisplay1},
    {"no ColorProfileGetDisplayUserScope", {kHdr, kOldEnabled, true, false, kUser, L"hdr.icm"}, kDisplay1},
    {"device without a path", {kHdr, kOldEnabled, true, true, kUser, L"hdr.icm"}, L"\\\\.\\DISPLAY3"},
};

void Print(const char* name, kelvara::ModeProfile answer, const std::u16string& profile)
{
    std::printf("%s: asked %s; ", name, asked.empty() ? "nothing" : asked.c_str());
    switch (answer) {
    case kelvara::ModeProfile::named:
        std::printf("named %s\n", std::string(profile.begin(), profile.end()).c_str());
        break;
    case kelvara::ModeProfile::none:
        std::printf("none\n");
        break;
    case kelvara::ModeProfile::notAsked:
        std::printf("left to the older calls\n");
        break;
    }
}

}  // namespace

int wmain()
{
    for (const Case& c : kCases) {
        answers = c.answers;
        asked.clear();
        std::u16string profile;
        Print(c.name, kelvara::Win32ModeProfile(c.device, profile, kCalls), profile);
    }
    asked.clear();
    std::u16string profile;
    Print("wine", kelvara::Win32ModeProfile(kDisplay1, profile), profile);
    return 0;
}
