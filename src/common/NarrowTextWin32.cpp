#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/NarrowTextWin32.h"

namespace kelvara {

namespace {

// Until it is fixed, the thread's code page as Windows sees it at each call.
UINT conversionCodePage = CP_THREAD_ACP;

// Two bytes for each UTF-16 unit, the terminator included.
std::optional<NarrowText> NarrowOf(const std::wstring& wide)
{
    std::vector<char> buffer(2 * (wide.size() + 1));
    const int length = WideCharToMultiByte(conversionCodePage, 0, wide.c_str(), -1, buffer.data(),
                                           static_cast<int>(buffer.size()), nullptr, nullptr);
    if (length == 0) {
        return std::nullopt;
    }
    return NarrowText(buffer.data(), static_cast<std::size_t>(length - 1));
}

// One UTF-16 unit for each byte, the terminator included.
std::optional<std::wstring> WideOf(const NarrowText& narrow)
{
    std::vector<wchar_t> buffer(narrow.size() + 1);
    const int length =
        MultiByteToWideChar(conversionCodePage, 0, narrow.c_str(), -1, buffer.data(), static_cast<int>(buffer.size()));
    if (length == 0) {
        return std::nullopt;
    }
    return std::wstring(buffer.data(), static_cast<std::size_t>(length - 1));
}

}  // namespace

// A locale without an ANSI code page answers 0, which is CP_ACP: the system's.
void FixConversionCodePage()
{
    UINT codePage = 0;
    if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof codePage / sizeof(WCHAR)) != 0) {
        conversionCodePage = codePage;
    }
}

// Characters the code page lacks come back as '?' or as a look-alike (best
// fit: U+0101 becomes 'a'), which would turn a file name into another file's.
// Only a text that converts back unchanged counts.
std::optional<NarrowText> ToNarrowText(std::u16string_view wide)
{
    const std::wstring source(wide.begin(), std::find(wide.begin(), wide.end(), u'\0'));
    std::optional<NarrowText> narrow = NarrowOf(source);
    if (!narrow || WideOf(*narrow) != source) {
        return std::nullopt;
    }
    return narrow;
}

std::optional<std::wstring> ToWideText(const NarrowText& narrow)
{
    const NarrowText source(narrow.c_str());
    std::optional<std::wstring> wide = WideOf(source);
    if (!wide || NarrowOf(*wide) != source) {
        return std::nullopt;
    }
    return wide;
}

}  // namespace kelvara
