#pragma once

// The monitors of the X display as RandR describes them, read from the
// current screen resources (never the probing request, which can stall for
// seconds on real monitors).
#include <xcb/randr.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Monitor.h"

namespace kelvara::x11 {

// An output whose CRTC shows a mode.
struct MonitorX11 {
    MonitorInfo info;
    xcb_randr_output_t output = XCB_NONE;
    xcb_randr_crtc_t crtc = XCB_NONE;
};

struct ScreenLayout {
    std::vector<MonitorX11> monitors;  // in the server's order of outputs
    // Run by a Wayland compositor (XWayland): its RandR gamma answers
    // success and changes nothing.
    bool wayland = false;
    // _ICC_PROFILE's atom; none when nothing named it when the run first
    // asked, and so no profile is stored under it.
    xcb_atom_t profileAtom = XCB_ATOM_NONE;
};

// The layout as the server has it now, read afresh at each call so that a run
// that watches the screen sees outputs turned off, on or moved; none when the
// display cannot be asked. What the server is (RandR, XWayland) is asked once
// a run. On XWayland the run's line about the display says so.
std::optional<ScreenLayout> ReadScreenLayout();

// The layout as far as monitor 1 of the tool's numbering needs it (the
// primary when it shows a picture, otherwise the top-left monitor): the
// primary alone, its place on the screen not asked, when it shows a picture;
// otherwise the whole layout. Fewer questions to the server than the whole.
std::optional<ScreenLayout> ReadMonitorOneLayout();

}  // namespace kelvara::x11
