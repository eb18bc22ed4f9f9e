#pragma once

// An installed profile stored for a monitor as X's ICC profile convention
// has it, where programs that manage colour themselves look for it: the
// output property _ICC_PROFILE, and on the root window _ICC_PROFILE for the
// first Xinerama screen and _ICC_PROFILE_1, _ICC_PROFILE_2, ... for the
// others, each of type CARDINAL and format 8.
#include <span>

#include "common/NarrowText.h"

namespace kelvara::x11 {

// Stores the profile on the output of that name and on the root window for
// its Xinerama screen; empty bytes delete both. False when the output is not
// there or the server did not carry it out.
bool SetStoredProfile(const NarrowText& outputName, std::span<const unsigned char> profileBytes);

}  // namespace kelvara::x11
