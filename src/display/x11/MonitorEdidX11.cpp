#include "display/x11/MonitorEdidX11.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "display/x11/ConnectionX11.h"
#include "display/x11/MonitorsX11.h"

namespace kelvara::x11 {

namespace {

constexpr char kEdidAtom[] = "EDID";
// A base block and at most 255 extension blocks of 128 bytes, in 32-bit units.
constexpr std::uint32_t kLongestEdidUnits = 256 * 128 / 4;

std::optional<xcb_randr_output_t> OutputNamed(const NarrowText& name)
{
    const std::optional<ScreenLayout> layout = ReadScreenLayout();
    if (!layout) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(layout->monitors, name,
                                         [](const MonitorX11& monitor) -> const NarrowText& { return monitor.info.name; });
    if (found == layout->monitors.end()) {
        return std::nullopt;
    }
    return found->output;
}

}  // namespace

// only_if_exists: where no driver ever named the atom, no output has the property.
bool GetMonitorEdid(const NarrowText& outputName, std::vector<unsigned char>& edid)
{
    const std::optional<xcb_randr_output_t> output = OutputNamed(outputName);
    xcb_connection_t* connection = Connection();
    if (!output || connection == nullptr) {
        return false;
    }
    xcb_intern_atom_cookie_t interned;
    {
        const RequestBatch batch;
        interned = xcb_intern_atom(connection, 1, sizeof kEdidAtom - 1, kEdidAtom);
    }
    const auto atom = Await<xcb_intern_atom_reply_t>(interned);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    xcb_randr_get_output_property_cookie_t asked;
    {
        const RequestBatch batch;
        asked = xcb_randr_get_output_property(connection, *output, atom->atom, XCB_ATOM_ANY, 0, kLongestEdidUnits, 0,
                                              0);
    }
    const auto reply = Await<xcb_randr_get_output_property_reply_t>(asked);
    if (!reply || reply->format != 8) {
        return false;
    }
    const unsigned char* first = xcb_randr_get_output_property_data(reply.get());
    const int length = xcb_randr_get_output_property_data_length(reply.get());
    if (length <= 0 || !ReplyHolds(reply.get(), first + length)) {
        return false;
    }
    edid.assign(first, first + length);
    return true;
}

}  // namespace kelvara::x11
