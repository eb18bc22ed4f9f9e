#include "support/TestRamps.h"

#include <cstdlib>
#include <stdexcept>

namespace kelvara::support {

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

// Value by value, little-endian, red then green then blue: the file's layout
// written out, not the memory image of GammaRamp.
std::string DumpBytes(const GammaRamp& ramp)
{
    std::string bytes;
    for (const RampPlane* plane : {&ramp.red, &ramp.green, &ramp.blue}) {
        for (const std::uint16_t level : *plane) {
            bytes += static_cast<char>(level & 0xFF);
            bytes += static_cast<char>(level >> 8);
        }
    }
    return bytes;
}

GammaRamp RampOf(const std::string& dumpBytes)
{
    if (dumpBytes.size() != 2 * 3 * kRampEntries) {
        throw std::runtime_error("not a dump: " + std::to_string(dumpBytes.size()) + " bytes");
    }
    GammaRamp ramp;
    std::size_t at = 0;
    for (RampPlane* plane : {&ramp.red, &ramp.green, &ramp.blue}) {
        for (std::uint16_t& level : *plane) {
            level = static_cast<std::uint16_t>(static_cast<unsigned char>(dumpBytes[at]) |
                                               static_cast<unsigned char>(dumpBytes[at + 1]) << 8);
            at += 2;
        }
    }
    return ramp;
}

// A loop of its own rather than the tool's LargestDifference, which is under test.
::testing::AssertionResult RampsWithin(const GammaRamp& actual, const GammaRamp& expected, int tolerance)
{
    const RampPlane* const actualPlanes[] = {&actual.red, &actual.green, &actual.blue};
    const RampPlane* const expectedPlanes[] = {&expected.red, &expected.green, &expected.blue};
    const char* const names[] = {"red", "green", "blue"};
    int worst = -1;
    int worstPlane = 0;
    std::size_t worstEntry = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (std::size_t i = 0; i < kRampEntries; ++i) {
            const int difference = std::abs((*actualPlanes[plane])[i] - (*expectedPlanes[plane])[i]);
            if (difference > worst) {
                worst = difference;
                worstPlane = plane;
                worstEntry = i;
            }
        }
    }
    if (worst <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << names[worstPlane] << " entry " << worstEntry << " is "
                                         << (*actualPlanes[worstPlane])[worstEntry] << ", expected "
                                         << (*expectedPlanes[worstPlane])[worstEntry] << " (within " << tolerance
                                         << ")";
}

}  // namespace kelvara::support
