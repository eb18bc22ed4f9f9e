// Holds a file open, sharing nothing, until its standard input ends, so that a
// test can run other programs on the file meanwhile. Prints "held" once it holds it.
#include <windows.h>

#include <cstdio>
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: HoldFile FILE\n");
        return 2;
    }
    const HANDLE opened =
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
