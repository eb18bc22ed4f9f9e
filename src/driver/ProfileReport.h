#pragma once

#include "display/ScreenContext.h"
#include "ramp/ProfileCalls.h"

namespace kelvara {

// The ICM line, then the screen's colour profile: the one the system uses in
// the display's colour mode where it says, else the file its colour space
// names, else the description of the profile the display keeps for it, else
// "(null)".
void ReportIcmAndProfile(const ProfileCalls& profiles, const ColorManagementCalls* colorManagement,
                         const ScreenContext& screen);

}  // namespace kelvara
