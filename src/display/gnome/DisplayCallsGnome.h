#pragma once

#include "display/DisplayCalls.h"

namespace kelvara {

// GNOME on Wayland, through mutter's display service on the session bus.
// The calls live in the D-Bus module; this table loads it in a GNOME
// session and passes every call on to the module's own table.
extern const DisplayCalls gnomeDisplayCalls;

}  // namespace kelvara
