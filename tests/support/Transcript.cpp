#include "support/Transcript.h"

namespace kelvara::support {

std::string X11Head(const std::string& shownWord, const std::string& fileName, const std::string& usedMonitor)
{
    return Opening(shownWord, fileName) + (usedMonitor.empty() ? "" : MonitorLine(usedMonitor)) +
           kX11Report;
}

}  // namespace kelvara::support
