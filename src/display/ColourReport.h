#pragma once

#include "display/DisplayCalls.h"
#include "display/ScreenContext.h"

namespace kelvara {

// "CMM used!" when the default colour management module can be put in use.
void ReportCmmSelection(const DisplayCalls& display);

// Switches image colour matching on for the screen and prints whether it is on.
void ReportIcmMode(const ScreenContext& screen);

// The ICM line, then the file name of the screen's colour profile.
void ReportIcmAndProfile(const ScreenContext& screen);

}  // namespace kelvara
