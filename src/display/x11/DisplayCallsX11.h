#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// The gamma ramps of X11's monitors, through RandR's CRTC gamma.
extern const DisplayCalls x11DisplayCalls;

}  // namespace kelvara
