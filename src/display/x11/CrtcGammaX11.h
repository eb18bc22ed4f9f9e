#pragma once

// A CRTC's gamma table through RandR. Its size is the CRTC's own (1024 and
// 4096 are common with KMS drivers); the tool's ramp is 256 entries, mapped
// onto it linearly both ways.
#include <xcb/randr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/GammaRamp.h"

namespace kelvara::x11 {

// The ramp that a get_crtc_gamma reply holds; false for an empty table or a
// reply too short for the size it gives.
bool RampFromCrtcGamma(const xcb_randr_get_crtc_gamma_reply_t& reply, GammaRamp& ramp);

struct CrtcGammaPlanes {
    std::vector<std::uint16_t> red;
    std::vector<std::uint16_t> green;
    std::vector<std::uint16_t> blue;
};

// The ramp as a CRTC table of `size` entries (size > 0).
CrtcGammaPlanes PlanesForCrtc(const GammaRamp& ramp, std::size_t size);

// The gamma of the CRTC through which `output` shows a picture. Each call
// also asks, in the same round trip, whether the output still does so
// through that CRTC, and fails when not: the output was turned off or moved
// to another CRTC since the layout was read.
bool GetCrtcGamma(xcb_randr_output_t output, xcb_randr_crtc_t crtc, GammaRamp& ramp);
// Waits until the server has set it, or refused.
bool SetCrtcGamma(xcb_randr_output_t output, xcb_randr_crtc_t crtc, int gammaSize, const GammaRamp& ramp);

}  // namespace kelvara::x11
