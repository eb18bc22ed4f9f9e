#pragma once

// What kelvara prints on X11, put together from the tool's lines in
// fake/ExpectedLines, and the bytes of a dump file packed value by value: the
// expectations of the end-to-end tests.
#include <string>

#include "common/GammaRamp.h"
#include "fake/ExpectedLines.h"

namespace kelvara::x11 {

using fake::kAgrees;
using fake::kBanner;
using fake::kDefaultFile;
using fake::kEnd;
using fake::kGotRamp;
using fake::kNoMonitors;
using fake::kNotADump;
using fake::kNotRead;
using fake::FileCause;
using fake::NoSuchFolder;
using fake::NotADumpCause;
using fake::NotCreated;
using fake::NotOpened;
using fake::NotThere;
using fake::Opening;
using fake::ZeroPlane;

// A load ends with the report's ICM line again: off on X11.
inline const std::string kSetLines = fake::kSetOk + fake::kIcmOff;
inline const std::string kNotSet = fake::kSetRefused + fake::kIcmOff;
inline const std::string kWriteLines = fake::kGotRamp + fake::kWroteFile;

// Everything a run on X11 prints before its transfer: X11 has no CMM, no ICM
// and no profile. A chosen monitor's line follows the file line.
std::string Head(const std::string& shownWord, const std::string& fileName = kDefaultFile,
                 const std::string& usedMonitor = "");

std::string Listing(const GammaRamp& ramp);

// Red, then green, then blue, each value little-endian.
std::string PackedDump(const GammaRamp& ramp);

}  // namespace kelvara::x11
