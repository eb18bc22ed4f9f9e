#pragma once

#include <optional>

#include "common/NarrowText.h"
#include "display/DisplayCalls.h"
#include "display/ScreenContext.h"

namespace kelvara {

// "CMM used!" when the default colour management module can be put in use.
void ReportCmmSelection(const DisplayCalls& display);

// Switches image colour matching on for the screen and prints whether it is on.
void ReportIcmMode(const ScreenContext& screen);

// The file name of the screen's colour profile, as its colour space names
// it; none when the record cannot be had or its name cannot be shown.
std::optional<NarrowText> ProfileFileName(const ScreenContext& screen);

}  // namespace kelvara
