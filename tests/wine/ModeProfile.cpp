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

#include "FakeDisplayPaths.h"
#include "display/win32/ModeProfileWin32.h"

namespace {

using fake_display::kTargetAdapters;
using fake_display::SameAdapter;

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

// Both targets answer the same Advanced Color.
LONG WINAPI DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* header)
{
    return fake_display::AnswerPathQuestion(header, {answers.mode, answers.oldBits});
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

const kelvara::ModeProfileCalls kCalls = {FindDisplayDefault, FindUserScope, {fake_display::Sizes, fake_display::Query, DeviceInfo}};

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
