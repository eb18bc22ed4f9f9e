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
// it, otherwise as the system's colour management names it for the screen's
// monitor; none when neither can be had or the name cannot be shown.
std::optional<NarrowText> ProfileFileName(const ScreenContext& screen, const ColorManagementCalls* colorManagement);

}  // namespace kelvara
