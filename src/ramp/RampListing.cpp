#include "ramp/RampListing.h"

#include "common/Console.h"

namespace kelvara {

void ListRamp(const GammaRamp& ramp)
{
    PrintReport(" GammaRamp Table:\r\n");
    PrintReport(" N: R - G - B \r\n");
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        PrintReport("%d: %d - %d - %d \r\n", static_cast<int>(i), ramp.red[i], ramp.green[i], ramp.blue[i]);
    }
}

}  // namespace kelvara
