#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// GNOME on Wayland, through mutter's display service on the session bus;
// started in a GNOME session only.
extern const DisplayCalls gnomeDisplayCalls;

}  // namespace kelvara
