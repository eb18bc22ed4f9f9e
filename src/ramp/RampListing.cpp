#include "ramp/RampListing.h"

#include <cstdio>

namespace kelvara {

void ListRamp(const GammaRamp& ramp)
{
    std::printf(" GammaRamp Table:\r\n");
    std::printf(" N: R - G - B \r\n");
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        std::printf("%d: %d - %d - %d \r\n", static_cast<int>(i), ramp.red[i], ramp.green[i], ramp.blue[i]);
    }
}

}  // namespace kelvara
