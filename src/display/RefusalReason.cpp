#include "display/RefusalReason.h"

#include <cstdio>
#include <cstdlib>

namespace kelvara {

bool WithinDefaultRange(const GammaRamp& ramp)
{
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        const RampPlane& levels = PlaneOf(ramp, plane);
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            if (std::abs(int{levels[i]} - static_cast<int>(i * 257)) > kDefaultRangeBound) {
                return false;
            }
        }
    }
    return true;
}

void ExplainRefusal(const ScreenContext& screen, const GammaRamp& ramp)
{
    RefusalFacts facts;
    if (!screen.display().GetRefusalFacts(screen.handle(), facts)) {
        return;
    }
    if (facts.advancedColor == AdvancedColor::hdr) {
        std::fprintf(stderr, "kelvara: the display is in HDR / Advanced Color mode, where a Gamma Ramp has no "
                             "defined effect: switch HDR off in the display settings to load one\n");
    } else if (facts.noGammaRamp) {
        std::fprintf(stderr, "kelvara: the display device has no Gamma Ramp (no CM_GAMMA_RAMP among its colour "
                             "management capabilities), as virtual displays do\n");
    } else if (facts.defaultRange && !WithinDefaultRange(ramp)) {
        std::fprintf(stderr, "kelvara: the Gamma Ramp lies outside the range Windows accepts by default: set the "
                             "DWORD value GdiIcmGammaRange to 256 under HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                             "Windows NT\\CurrentVersion\\ICM (administrator rights), then sign out and in again; "
                             "Kelvara never writes the registry\n");
    } else {
        std::fprintf(stderr, "kelvara: no reason known why the display refused the Gamma Ramp\n");
    }
}

void WarnOfAdvancedColor(const ScreenContext& screen)
{
    RefusalFacts facts;
    if (!screen.display().GetRefusalFacts(screen.handle(), facts)) {
        return;
    }
    switch (facts.advancedColor) {
    case AdvancedColor::hdr:
        std::fprintf(stderr, "kelvara: the display is in HDR, where a Gamma Ramp has no defined effect: Kelvara keeps "
                             "it all the same, but what the screen shows of it is up to Windows and the display "
                             "driver\n");
        break;
    case AdvancedColor::wcg:
        std::fprintf(stderr, "kelvara: the display is in SDR with automatic colour management: Windows merges the "
                             "Gamma Ramp with the calibration LUT of the display's profile (its MHC2 tag), so the "
                             "screen shows both\n");
        break;
    case AdvancedColor::off:
        break;
    }
}

}  // namespace kelvara
