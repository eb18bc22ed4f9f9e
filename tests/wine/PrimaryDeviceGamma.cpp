// Loads a dump file through the gamma calls of win32DisplayCalls on a whole
// screen whose own DC refuses gamma ramps, reads the ramp back the same way
// and writes it to standard output: only the fallback to the primary display
// device's DC can answer them.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "display/win32/DisplayCallsWin32.h"

namespace {

struct ReleaseScreen {
    void operator()(kelvara::ScreenHandle screen) const { kelvara::win32DisplayCalls.ReleaseDC(screen); }
};
using Screen = std::unique_ptr<kelvara::OpaqueScreen, ReleaseScreen>;

struct DeleteDc {
    void operator()(HDC dc) const { DeleteDC(dc); }
};

// Else the table's calls could answer through the memory DC itself.
bool MemoryDcRefusesGamma(const kelvara::GammaRamp& ramp)
{
    const std::unique_ptr<HDC__, DeleteDc> dc(CreateCompatibleDC(nullptr));
    kelvara::GammaRamp levels = ramp;
    return dc && !SetDeviceGammaRamp(dc.get(), &levels) && !GetDeviceGammaRamp(dc.get(), &levels);
}

}  // namespace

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
    if (!MemoryDcRefusesGamma(ramp)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: a memory DC takes gamma ramps here, so it tests no fallback\n");
        return 1;
    }

    const Screen screen(kelvara::WholeScreenOnMemoryDc());
    if (!screen) {
        std::fprintf(stderr, "PrimaryDeviceGamma: no memory DC\n");
        return 1;
    }
    if (!kelvara::win32DisplayCalls.SetDeviceGammaRamp(screen.get(), ramp)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: SetDeviceGammaRamp failed on a screen whose DC refuses it\n");
        return 1;
    }
    kelvara::GammaRamp readBack;
    if (!kelvara::win32DisplayCalls.GetDeviceGammaRamp(screen.get(), readBack)) {
        std::fprintf(stderr, "PrimaryDeviceGamma: GetDeviceGammaRamp failed on a screen whose DC refuses it\n");
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(&readBack, sizeof readBack, 1, stdout);
    return 0;
}
