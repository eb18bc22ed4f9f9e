#include "fake/TestRamps.h"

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

// Value by value, little-endian, red then green then blue: the file's layout
// written out, not the memory image of GammaRamp.
std::string ExpectedListing(const GammaRamp& ramp)
{
    std::string listing = " GammaRamp Table:\r\n N: R - G - B \r\n";
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        listing += std::to_string(i) + ": " + std::to_string(ramp.red[i]) + " - " + std::to_string(ramp.green[i]) +
                   " - " + std::to_string(ramp.blue[i]) + " \r\n";
    }
    return listing;
}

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

}  // namespace kelvara::fake
