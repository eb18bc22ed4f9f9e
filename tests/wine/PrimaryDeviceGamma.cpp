// Loads a dump file into the display through the primary display device's DC
// alone, the fallback of the gamma calls, reads the ramp back the same way and
// writes it to standard output: the fallback must work on its own.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "display/DisplayCallsWin32.h"
#include "display/ScreenContext.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: PrimaryDeviceGamma DUMPFILE\n");
        return 2;
    }
    kelvara::GammaRamp ramp;
    std::ifstream file(std::filesystem::path(argv[1]), std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(&ramp), sizeof ramp)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: cannot read a whole ramp from the file\n");
        return 1;
    }

    const kelvara::ScreenContext screen(kelvara::win32DisplayCalls);
    if (!kelvara::SetPrimaryDeviceGammaRamp(screen.handle(), ramp)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: SetDeviceGammaRamp failed on the primary display device\n");
        return 1;
    }
    kelvara::GammaRamp readBack;
    if (!kelvara::GetPrimaryDeviceGammaRamp(screen.handle(), readBack)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: GetDeviceGammaRamp failed on the primary display device\n");
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(&readBack, sizeof readBack, 1, stdout);
    return 0;
}
