#pragma once

// What kelvara prints on X11, put together from the tool's lines in
// ExpectedLines: the expectations of the end-to-end tests.
#include <string>

#include "common/GammaRamp.h"
#include "support/ExpectedLines.h"

namespace kelvara::support {

// A load ends with the report's ICM line again: off on X11.
inline const std::string kSetLines = kSetOk + kIcmOff;
inline const std::string kNotSet = kSetRefused + kIcmOff;
inline const std::string kWriteLines = kGotRamp + kWroteFile;

// Everything a run on X11 prints before its transfer: X11 has no CMM, no ICM
// and no profile. A chosen monitor's line follows the file line.
std::string X11Head(const std::string& shownWord, const std::string& fileName = kDefaultFile,
                    const std::string& usedMonitor = "");

}  // namespace kelvara::support
