#include "x11/Transcript.h"

#include "fake/TestRamps.h"

namespace kelvara::x11 {

std::string Head(const std::string& shownWord, const std::string& fileName, const std::string& usedMonitor)
{
    return Opening(shownWord, fileName) + (usedMonitor.empty() ? "" : fake::MonitorLine(usedMonitor)) +
           fake::kX11Report;
}

std::string Listing(const GammaRamp& ramp) { return fake::ExpectedListing(ramp); }

std::string PackedDump(const GammaRamp& ramp) { return fake::DumpBytes(ramp); }

}  // namespace kelvara::x11
