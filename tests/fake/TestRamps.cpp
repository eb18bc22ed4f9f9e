#include "fake/TestRamps.h"

#include <cstring>
#include <stdexcept>

namespace kelvara::fake {

GammaRamp DistinctRamp()
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = static_cast<std::uint16_t>(i * 3);
        ramp.green[i] = static_cast<std::uint16_t>(i * 3 + 1);
        ramp.blue[i] = static_cast<std::uint16_t>(65535 - i * 3);
    }
    return ramp;
}

GammaRamp LinearRamp(std::uint16_t step)
{
    GammaRamp ramp;
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<std::uint16_t>(i * step);
    }
    return ramp;
}

std::string DumpBytes(const GammaRamp& ramp)
{
    std::string bytes(sizeof ramp, '\0');
    std::memcpy(bytes.data(), &ramp, sizeof ramp);
    return bytes;
}

GammaRamp RampOf(const std::string& dumpBytes)
{
    if (dumpBytes.size() != sizeof(GammaRamp)) {
        throw std::runtime_error("not a dump: " + std::to_string(dumpBytes.size()) + " bytes");
    }
    GammaRamp ramp;
    std::memcpy(&ramp, dumpBytes.data(), sizeof ramp);
    return ramp;
}

}  // namespace kelvara::fake
