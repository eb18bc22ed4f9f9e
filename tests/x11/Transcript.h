#pragma once

// What kelvara prints on X11, spelled out line by line, and the bytes of a
// dump file packed value by value: the expectations of the end-to-end tests.
#include <string>

#include "common/GammaRamp.h"

namespace kelvara::x11 {

inline const std::string kDefaultFile = "ClorsRamp.dat";
inline const std::string kBanner = "This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n";
inline const std::string kEnd = " END \r\n";
inline const std::string kSetLines =
    "set - OK!\r\n"
    " GammaRamp file sucessfuly store to device!\r\n"
    "ICM mode = OFF \r\n";
inline const std::string kWriteLines =
    "Get Gamma Ramp - ok \r\n"
    "Write file - OK!\r\n";
inline const std::string kNotRead = "Could not get Gamma Ramp from device!\r\n";
inline const std::string kNotSet = "Could not set Gamma Ramp to device!\r\nICM mode = OFF \r\n";
inline const std::string kNoMonitors = "Could not get the monitors from the display!\r\n";

// The banner, the command word's line and the file line.
std::string Opening(const std::string& shownWord, const std::string& fileName = kDefaultFile);

// Everything a run on X11 prints before its transfer: X11 has no CMM, no ICM
// and no profile. A chosen monitor's line follows the file line.
std::string Head(const std::string& shownWord, const std::string& fileName = kDefaultFile,
                 const std::string& usedMonitor = "");

// The line of a monitor that /MONITOR: names and that is not there.
std::string NotThere(const std::string& which);

std::string Listing(const GammaRamp& ramp);

// Red, then green, then blue, each value little-endian.
std::string PackedDump(const GammaRamp& ramp);

}  // namespace kelvara::x11
