#include "ramp/RampRefusals.h"

#include <algorithm>
#include <cstdio>

namespace kelvara {

bool RefuseZeroPlane(const GammaRamp& ramp)
{
    const struct {
        const RampPlane& plane;
        const char* name;
    } planes[] = {{ramp.red, "red"}, {ramp.green, "green"}, {ramp.blue, "blue"}};
    for (const auto& [plane, name] : planes) {
        if (std::all_of(plane.begin(), plane.end(), [](std::uint16_t level) { return level == 0; })) {
            std::printf("The ramp's %s plane is zero from end to end: refused, that colour would go black!\r\n",
                        name);
            return true;
        }
    }
    return false;
}

}  // namespace kelvara
