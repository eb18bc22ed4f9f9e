#include "x11/Transcript.h"

namespace kelvara::x11 {

std::string Opening(const std::string& shownWord, const std::string& fileName)
{
    return kBanner + " new used: '" + shownWord + "' argument \r\n" + "Used file: " + fileName + " \r\n";
}

std::string Head(const std::string& shownWord, const std::string& fileName, const std::string& usedMonitor)
{
    return Opening(shownWord, fileName) + (usedMonitor.empty() ? "" : "Used monitor: " + usedMonitor + " \r\n") +
           "ICM mode = OFF \r\n"
           "Current profile: (null) \r\n";
}

std::string NotThere(const std::string& which)
{
    return "Monitor '" + which + "' is not there: see /MONITORS for the monitors that show a picture!\r\n";
}

std::string Listing(const GammaRamp& ramp)
{
    std::string listing = " GammaRamp Table:\r\n N: R - G - B \r\n";
    for (std::size_t i = 0; i < kRampEntries; ++i) {
        listing += std::to_string(i) + ": " + std::to_string(ramp.red[i]) + " - " + std::to_string(ramp.green[i]) +
                   " - " + std::to_string(ramp.blue[i]) + " \r\n";
    }
    return listing;
}

std::string PackedDump(const GammaRamp& ramp)
{
    std::string bytes;
    for (const RampPlane* plane : {&ramp.red, &ramp.green, &ramp.blue}) {
        for (const std::uint16_t value : *plane) {
            bytes += static_cast<char>(value & 0xFF);
            bytes += static_cast<char>(value >> 8);
        }
    }
    return bytes;
}

}  // namespace kelvara::x11
