// The Win32 waits alone: takes the stop requests, prints "ready", waits up to
// the milliseconds given and prints "stop" or "no stop". Under Wine a Ctrl+C
// without a handler of ours also ends a process with status 0, so only the
// printed line shows that the handler took it.
#include <cstdio>
#include <cwchar>

#include "driver/WaitCalls.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: WaitForStop MILLISECONDS\n");
        return 2;
    }
    if (!kelvara::win32WaitCalls.SetConsoleCtrlHandler()) {
        std::fprintf(stderr, "WaitForStop: the handler cannot be installed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto milliseconds = static_cast<std::uint32_t>(std::wcstoul(argv[1], nullptr, 10));
    std::printf(kelvara::win32WaitCalls.WaitForSingleObject(milliseconds) ? "stop\n" : "no stop\n");
    return 0;
}
