#pragma once

#include "common/NarrowText.h"

namespace kelvara {

// How Windows composes a monitor's picture: without Advanced Color, in SDR
// with automatic colour management (Advanced Color's wide colour gamut
// mode, WCG), or in HDR.
enum class AdvancedColor { off, wcg, hdr };

// A monitor that shows a picture, as its platform describes it.
struct MonitorInfo {
    NarrowText name;  // X11: the RandR output name; Windows: the display device name
    int x = 0;        // position of its top-left corner on the desktop
    int y = 0;
    int width = 0;
    int height = 0;
    int gammaSize = 0;  // entries per plane of its lookup table; -1 where it cannot be asked without harm
    bool primary = false;
    // Windows only: what makes a gamma ramp fail there (see RefusalFacts)
    AdvancedColor advancedColor = AdvancedColor::off;
    bool noGammaRamp = false;    // its device has no gamma ramp
    // The name that CreateDCW takes for it when that is not `name`: a
    // backend whose monitors may share a name (a compositor's outputs) tells
    // them apart by it.
    NarrowText deviceName{};
};

}  // namespace kelvara
