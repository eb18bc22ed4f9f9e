// A profile associated with a display in the list of its colour mode, and
// the display's SDR white level, through answers of our own in place of
// Windows' display configuration and of mscms's
// ColorProfileAddDisplayAssociation and ColorProfileRemoveDisplayAssociation
// (Wine 8 has neither). One line per case, "NAME: MODE; asked ASKED; ANSWER":
// MODE what the display configuration gives, ASKED what the call was given
// ("add scope S profile P adapter HIGH:LOW source N default D advanced A",
// "remove ... advanced A") or "nothing", ANSWER "done" or the reason. Then
// "white NAME: NITS" or "white NAME: none". Last, the same for Wine's own
// calls.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "FakeDisplayPaths.h"
#include "display/win32/DisplayAssociationWin32.h"

namespace {

struct Answers {
    std::optional<UINT32> mode;        // the newer Advanced Color type's activeColorMode; none: refused
    UINT32 oldBits = 0;                // the old type's: 1 supported, 2 enabled, 4 wide colour enforced
    bool callsThere = true;            // mscms exports both calls
    HRESULT result = S_OK;             // what they answer
};
Answers answers;
std::optional<ULONG> whiteLevel;  // SDRWhiteLevel; none: the type is refused
std::string asked;

// The SDR white level only at its type's size and only of a target: that
// of target 11 is twice that of target 10, so that a level asked of the
// wrong path shows. The rest as the paths answer it.
LONG WINAPI DeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* header)
{
    const std::optional<int> target = fake_display::TargetOf(*header);
    if (header->type == 11 && header->size == 24 && target && whiteLevel) {
        const ULONG level = *whiteLevel * (*target == 1 ? 2 : 1);
        std::memcpy(reinterpret_cast<char*>(header) + 20, &level, sizeof(ULONG));
        return ERROR_SUCCESS;
    }
    return fake_display::AnswerPathQuestion(header, {answers.mode, answers.oldBits});
}

std::string Keys(UINT32 scope, PCWSTR profile, LUID adapter, UINT32 source)
{
    char line[160];
    std::snprintf(line, sizeof line, "scope %u profile %ls adapter %lX:%lX source %u", scope, profile,
                  static_cast<unsigned long>(adapter.HighPart), static_cast<unsigned long>(adapter.LowPart), source);
    return line;
}

HRESULT WINAPI Add(UINT32 scope, PCWSTR profile, LUID adapter, UINT32 source, BOOL setAsDefault, BOOL advanced)
{
    asked = "add " + Keys(scope, profile, adapter, source) + " default " + std::to_string(setAsDefault) +
            " advanced " + std::to_string(advanced);
    return answers.result;
}

HRESULT WINAPI Remove(UINT32 scope, PCWSTR profile, LUID adapter, UINT32 source, BOOL advanced)
{
    asked = "remove " + Keys(scope, profile, adapter, source) + " advanced " + std::to_string(advanced);
    return answers.result;
}

kelvara::ColorProfileAddDisplayAssociationCall FindAdd() { return answers.callsThere ? Add : nullptr; }
kelvara::ColorProfileRemoveDisplayAssociationCall FindRemove() { return answers.callsThere ? Remove : nullptr; }

const kelvara::DisplayAssociationCalls kCalls = {FindAdd, FindRemove, {fake_display::Sizes, fake_display::Query, DeviceInfo}};

enum class Call { add, remove };

struct Case {
    const char* name;
    Answers answers;
    const wchar_t* device;
    Call call;
};

constexpr UINT32 kSdr = 0, kWcg = 1, kHdr = 2;
constexpr UINT32 kOldSupported = 1, kOldEnabled = 3, kOldWideColor = 7;
constexpr const wchar_t* kDisplay1 = L"\\\\.\\DISPLAY1";
constexpr const wchar_t* kDisplay2 = L"\\\\.\\DISPLAY2";
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);

const Case kCases[] = {
    {"wcg", {.mode = kWcg, .oldBits = kOldEnabled}, kDisplay1, Call::add},
    {"hdr", {.mode = kHdr, .oldBits = kOldEnabled}, kDisplay1, Call::add},
    {"older wcg", {.mode = std::nullopt, .oldBits = kOldWideColor}, kDisplay1, Call::add},
    {"older hdr", {.mode = std::nullopt, .oldBits = kOldEnabled}, kDisplay1, Call::add},
    {"sdr", {.mode = kSdr, .oldBits = kOldSupported}, kDisplay1, Call::add},
    {"second display", {.mode = kHdr, .oldBits = kOldEnabled}, kDisplay2, Call::add},
    {"remove wcg", {.mode = kWcg, .oldBits = kOldEnabled}, kDisplay1, Call::remove},
    {"remove hdr", {.mode = kHdr, .oldBits = kOldEnabled}, kDisplay2, Call::remove},
    {"no calls", {.mode = kHdr, .oldBits = kOldEnabled, .callsThere = false}, kDisplay1, Call::add},
    {"no calls to remove", {.mode = kHdr, .oldBits = kOldEnabled, .callsThere = false}, kDisplay1, Call::remove},
    {"refused", {.mode = kHdr, .oldBits = kOldEnabled, .result = kNotFound}, kDisplay1, Call::add},
    {"refused removal", {.mode = kWcg, .oldBits = kOldEnabled, .result = kNotFound}, kDisplay1, Call::remove},
    {"device without a path", {.mode = kHdr, .oldBits = kOldEnabled}, L"\\\\.\\DISPLAY3", Call::add},
};

struct WhiteCase {
    const char* name;
    std::optional<ULONG> whiteLevel;
    const wchar_t* device;
};

const WhiteCase kWhiteCases[] = {
    {"1000", 1000, kDisplay1},
    {"2500", 2500, kDisplay1},
    {"1500 on the second display", 1500, kDisplay2},
    {"0", 0, kDisplay1},
    {"refused", std::nullopt, kDisplay1},
    {"device without a path", 1000, L"\\\\.\\DISPLAY3"},
};

void Associate(const char* name, const wchar_t* device, Call call, const kelvara::DisplayAssociationCalls& calls)
{
    asked.clear();
    const kelvara::AdvancedColor mode = kelvara::AdvancedColorOf(device, calls.displayConfig);
    std::string reason;
    const kelvara::ColorOutcome outcome =
        call == Call::add ? kelvara::AddDisplayAssociation(device, L"Kelvara-DISPLAY1.icc", mode, reason, calls)
                          : kelvara::RemoveDisplayAssociation(device, L"Kelvara-DISPLAY1.icc", mode, reason, calls);
    const char* modeName = mode == kelvara::AdvancedColor::hdr   ? "hdr"
                           : mode == kelvara::AdvancedColor::wcg ? "wcg"
                                                                 : "off";
    std::printf("%s: %s; asked %s; %s\n", name, modeName, asked.empty() ? "nothing" : asked.c_str(),
                outcome == kelvara::ColorOutcome::Done ? "done" : reason.c_str());
}

void PrintWhite(const char* name, const std::optional<double>& white)
{
    if (white) {
        std::printf("white %s: %g\n", name, *white);
    } else {
        std::printf("white %s: none\n", name);
    }
}

}  // namespace

int wmain()
{
    for (const Case& c : kCases) {
        answers = c.answers;
        whiteLevel.reset();
        Associate(c.name, c.device, c.call, kCalls);
    }
    for (const WhiteCase& c : kWhiteCases) {
        whiteLevel = c.whiteLevel;
        PrintWhite(c.name, kelvara::SdrWhiteLevelOf(c.device, kCalls.displayConfig));
    }
    Associate("wine", kDisplay1, Call::add, kelvara::mscmsDisplayAssociationCalls);
    Associate("wine removal", kDisplay1, Call::remove, kelvara::mscmsDisplayAssociationCalls);
    PrintWhite("wine", kelvara::SdrWhiteLevelOf(kDisplay1));
    return 0;
}
