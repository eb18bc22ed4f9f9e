#include "display/ScreenRamp.h"

namespace kelvara {

bool ReadScreenRamp(const ScreenContext& screen, GammaRamp& ramp)
{
    return screen.display().GetDeviceGammaRamp(screen.handle(), ramp);
}

bool ApplyRamp(const ScreenContext& screen, const GammaRamp& ramp)
{
    GammaRamp readBack;
    return screen.display().SetDeviceGammaRamp(screen.handle(), ramp) && ReadScreenRamp(screen, readBack) &&
           RampsAgree(ramp, readBack);
}

}  // namespace kelvara
