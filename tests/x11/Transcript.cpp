#include "x11/Transcript.h"

#include "fake/TestRamps.h"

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

std::string Listing(const GammaRamp& ramp) { return fake::ExpectedListing(ramp); }

std::string PackedDump(const GammaRamp& ramp) { return fake::DumpBytes(ramp); }

}  // namespace kelvara::x11
