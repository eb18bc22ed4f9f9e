#include "display/ScreenRamp.h"

#include "common/Console.h"

namespace kelvara {

bool ReadScreenRamp(const ScreenContext& screen, GammaRamp& ramp)
{
    return screen.display().GetDeviceGammaRamp(screen.handle(), ramp);
}

bool RefuseReadingBack(const ScreenContext& screen)
{
    // The line says the display sets a ramp; one that does not read either
    // fails its calls, which say what it allows instead.
    const DisplayCapabilities& can = screen.display().can;
    if (can.readsBack || !can.setsRamp) {
        return false;
    }
    PrintOutcome("This display can set the Gamma Ramp but gives no way to read it back!\r\n");
    return true;
}

bool ApplyRamp(const ScreenContext& screen, const GammaRamp& ramp)
{
    if (!screen.display().can.readsBack) {
        return screen.display().SetDeviceGammaRamp(screen.handle(), ramp);
    }
    GammaRamp readBack;
    return screen.display().SetDeviceGammaRamp(screen.handle(), ramp) && ReadScreenRamp(screen, readBack) &&
           RampsAgree(ramp, readBack);
}

// Green's middle entry, a step up, or down where up does not fit: a change
// too small to see for the moment it lasts.
bool ReloadRamp(const ScreenContext& screen, const GammaRamp& ramp)
{
    GammaRamp nudged = ramp;
    std::uint16_t& level = nudged.green[kRampEntries / 2];
    level = static_cast<std::uint16_t>(level <= 65535 - kReadBackTolerance ? level + kReadBackTolerance
                                                                           : level - kReadBackTolerance);
    screen.display().SetDeviceGammaRamp(screen.handle(), nudged);
    return ApplyRamp(screen, ramp);
}

}  // namespace kelvara
