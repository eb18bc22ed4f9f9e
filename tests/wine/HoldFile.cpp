// Holds a file open for reading and writing until its standard input ends, so
// that a test can run other programs on the file meanwhile. It shares nothing,
// or with "all" shares reading, writing and deletion: then only the other
// program's own share mode can keep it out. Prints "held" once it holds it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <type_traits>

namespace {

struct CloseFile {
    void operator()(HANDLE file) const { CloseHandle(file); }
};
using File = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseFile>;

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::wcscmp(argv[2], L"all") != 0)) {
        std::fprintf(stderr, "usage: HoldFile FILE [all]\n");
        return 2;
    }
    const DWORD shareMode = argc == 3 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
    const HANDLE opened = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, shareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "HoldFile: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    const File file(opened);
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
