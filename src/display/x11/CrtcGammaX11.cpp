#include "display/x11/CrtcGammaX11.h"

#include <span>

#include "common/RampResample.h"
#include "display/x11/ConnectionX11.h"

namespace kelvara::x11 {

namespace {

// The set request's fixed part: header, CRTC, size and padding.
constexpr std::size_t kSetRequestHead = 12;

// A request must fit the server's maximum length; a longer one would need
// BIG-REQUESTS, which libxcb would ask for without a deadline.
bool FitsOneRequest(xcb_connection_t* connection, std::size_t gammaSize)
{
    const std::size_t bytes = kSetRequestHead + 3 * gammaSize * sizeof(std::uint16_t);
    return bytes <= std::size_t{xcb_get_setup(connection)->maximum_request_length} * 4;
}

// Whether an output still shows a picture through a CRTC, asked in the batch
// of a gamma request. A set goes out in that batch all the same: an output
// moved in that very instant has its old CRTC set, and the call fails.
struct ShownAsked {
    xcb_randr_crtc_t crtc = XCB_NONE;
    xcb_randr_get_output_info_cookie_t output{};
    xcb_randr_get_crtc_info_cookie_t crtcInfo{};
};

ShownAsked AskShown(xcb_connection_t* connection, xcb_randr_output_t output, xcb_randr_crtc_t crtc)
{
    return {crtc, xcb_randr_get_output_info(connection, output, XCB_CURRENT_TIME),
            xcb_randr_get_crtc_info(connection, crtc, XCB_CURRENT_TIME)};
}

bool StillShown(const ShownAsked& asked)
{
    const auto output = Await<xcb_randr_get_output_info_reply_t>(asked.output);
    const auto crtc = Await<xcb_randr_get_crtc_info_reply_t>(asked.crtcInfo);
    return output && crtc && output->status == XCB_RANDR_SET_CONFIG_SUCCESS && output->crtc == asked.crtc &&
           crtc->status == XCB_RANDR_SET_CONFIG_SUCCESS && crtc->mode != XCB_NONE;
}

}  // namespace

bool RampFromCrtcGamma(const xcb_randr_get_crtc_gamma_reply_t& reply, GammaRamp& ramp)
{
    const std::size_t size = reply.size;
    if (size == 0 || !ReplyHolds(&reply, xcb_randr_get_crtc_gamma_blue_end(&reply).data)) {
        return false;
    }
    ResampleRamp(std::span(xcb_randr_get_crtc_gamma_red(&reply), size), ramp.red);
    ResampleRamp(std::span(xcb_randr_get_crtc_gamma_green(&reply), size), ramp.green);
    ResampleRamp(std::span(xcb_randr_get_crtc_gamma_blue(&reply), size), ramp.blue);
    return true;
}

CrtcGammaPlanes PlanesForCrtc(const GammaRamp& ramp, std::size_t size)
{
    CrtcGammaPlanes planes{std::vector<std::uint16_t>(size), std::vector<std::uint16_t>(size),
                           std::vector<std::uint16_t>(size)};
    ResampleRamp(ramp.red, planes.red);
    ResampleRamp(ramp.green, planes.green);
    ResampleRamp(ramp.blue, planes.blue);
    return planes;
}

// The reply carries the table's size: asking for it first would cost a round trip.
bool GetCrtcGamma(xcb_randr_output_t output, xcb_randr_crtc_t crtc, GammaRamp& ramp)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    ShownAsked shown;
    xcb_randr_get_crtc_gamma_cookie_t gamma;
    {
        const RequestBatch batch;
        shown = AskShown(connection, output, crtc);
        gamma = xcb_randr_get_crtc_gamma(connection, crtc);
    }
    const bool stillShown = StillShown(shown);
    const auto reply = Await<xcb_randr_get_crtc_gamma_reply_t>(gamma);
    return stillShown && reply && RampFromCrtcGamma(*reply, ramp);
}

bool SetCrtcGamma(xcb_randr_output_t output, xcb_randr_crtc_t crtc, int gammaSize, const GammaRamp& ramp)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || gammaSize <= 0 || !FitsOneRequest(connection, static_cast<std::size_t>(gammaSize))) {
        return false;
    }
    const CrtcGammaPlanes planes = PlanesForCrtc(ramp, static_cast<std::size_t>(gammaSize));
    ShownAsked shown;
    xcb_void_cookie_t set;
    xcb_get_input_focus_cookie_t sync;
    {
        const RequestBatch batch;
        shown = AskShown(connection, output, crtc);
        set = xcb_randr_set_crtc_gamma_checked(connection, crtc, static_cast<std::uint16_t>(gammaSize),
                                               planes.red.data(), planes.green.data(), planes.blue.data());
        sync = xcb_get_input_focus(connection);
    }
    const bool stillShown = StillShown(shown);
    const bool done = AwaitDone(set, sync.sequence);
    // The connection was usable when the set went out: a deadline since then
    // fell on this set.
    if (!done && GivenUpUnanswered()) {
        ReportSetMayFollow();
    }
    return done && stillShown;
}

}  // namespace kelvara::x11
