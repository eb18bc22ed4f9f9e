#pragma once

#include <string_view>

namespace kelvara {

// Whether the run is in a Wayland session (WAYLAND_DISPLAY set) of the
// desktop that XDG_CURRENT_DESKTOP names `desktop` among its entries ("GNOME", "KDE").
bool InDesktopSession(std::string_view desktop);

}  // namespace kelvara
