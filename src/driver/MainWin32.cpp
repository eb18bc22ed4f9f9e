#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/NarrowTextWin32.h"
#include "display/win32/ColorManagementWin32.h"
#include "display/win32/DisplayCallsWin32.h"
#include "driver/Run.h"

// The arguments come as UTF-16; the run takes them as NarrowText, each empty
// where the code page cannot hold it.
int wmain(int argc, wchar_t** argv)
{
    kelvara::FixConversionCodePage();
    // The messages carry their own line ends; text mode would make "\r\n" "\r\r\n".
    _setmode(_fileno(stdout), _O_BINARY);

    std::vector<std::optional<kelvara::NarrowText>> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view argument(argv[i]);
        arguments.push_back(kelvara::ToNarrowText(std::u16string(argument.begin(), argument.end())));
    }
    static constexpr const kelvara::DisplayCalls* kDisplays[] = {&kelvara::win32DisplayCalls};
    return kelvara::RunKelvara({kDisplays, kelvara::win32FileCalls, kelvara::win32WaitCalls,
                                kelvara::win32ProfileCalls, &kelvara::win32ColorManagement},
                               arguments);
}
