// Sets the primary display device's mode to WIDTHxHEIGHT through
// ChangeDisplaySettingsExW, as another program would; Windows then sends
// WM_DISPLAYCHANGE to every top-level window. Status 0 when Windows took it.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ChangeMode WIDTH HEIGHT\n");
        return 2;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = std::wcstoul(argv[1], nullptr, 10);
    mode.dmPelsHeight = std::wcstoul(argv[2], nullptr, 10);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG changed = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (changed != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "ChangeMode: ChangeDisplaySettingsExW answered %ld\n", changed);
        return 1;
    }
    return 0;
}
