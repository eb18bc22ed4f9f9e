#include "ramp/RampRefusals.h"

#include <algorithm>

#include "common/Console.h"

namespace kelvara {

bool RefuseZeroPlane(const GammaRamp& ramp)
{
    for (int plane = 0; plane < kRampPlanes; ++plane) {
        if (std::ranges::all_of(PlaneOf(ramp, plane), [](std::uint16_t level) { return level == 0; })) {
            PrintOutcome("The ramp's %s plane is zero from end to end: refused, that colour would go black!\r\n",
                        PlaneName(plane));
            return true;
        }
    }
    return false;
}

}  // namespace kelvara
