#include "display/x11/StoredProfileX11.h"

#include <cstdint>
#include <string>

#include "display/x11/ConnectionX11.h"

namespace kelvara::x11 {

namespace {

constexpr char kProfileAtom[] = "_ICC_PROFILE";
constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

// In 32-bit units: a display's profile is whole in them, and a property of
// any size costs no more. A description comes early in a profile, and
// Little CMS reads the tags that lie within the bytes it is given.
constexpr std::uint32_t kReadUnits = kStoredProfileReadBytes / 4;

// A property of bytes, as the convention stores a profile; false for any other.
template <typename PropertyReply>
bool TakeBytes(const PropertyReply* reply, const void* value, int length, std::vector<unsigned char>& bytes)
{
    if (reply == nullptr || reply->format != 8 || length <= 0 ||
        !ReplyHolds(reply, static_cast<const unsigned char*>(value) + length)) {
        return false;
    }
    const auto* first = static_cast<const unsigned char*>(value);
    bytes.assign(first, first + length);
    return true;
}

// The atom of the name; only_if_exists leaves it none when nothing ever
// named it (and so stored nothing under it).
xcb_atom_t ExistingAtom(xcb_connection_t* connection, const std::string& name)
{
    xcb_intern_atom_cookie_t interned;
    {
        const RequestBatch batch;
        interned = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
    }
    const auto atom = Await<xcb_intern_atom_reply_t>(interned);
    return atom ? atom->atom : kNoAtom;
}

bool ReadRootProfile(xcb_connection_t* connection, xcb_atom_t atom, std::vector<unsigned char>& bytes)
{
    if (atom == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_property_cookie_t asked;
    {
        const RequestBatch batch;
        asked = xcb_get_property(connection, 0, RootWindow(), atom, XCB_ATOM_ANY, 0, kReadUnits);
    }
    const auto reply = Await<xcb_get_property_reply_t>(asked);
    return reply && TakeBytes(reply.get(), xcb_get_property_value(reply.get()),
                              xcb_get_property_value_length(reply.get()), bytes);
}

}  // namespace

int XineramaIndex(const xcb_randr_get_monitors_reply_t* monitors, xcb_randr_output_t output)
{
    if (monitors == nullptr) {
        return -1;
    }
    int index = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem > 0;
         xcb_randr_monitor_info_next(&it), ++index) {
        if (!ReplyHolds(monitors, reinterpret_cast<const char*>(it.data) + sizeof *it.data) ||
            !ReplyHolds(monitors, xcb_randr_monitor_info_outputs_end(it.data).data)) {
            return -1;
        }
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        for (int i = 0; i < xcb_randr_monitor_info_outputs_length(it.data); ++i) {
            if (outputs[i] == output) {
                return index;
            }
        }
    }
    return -1;
}

// The output's property and the monitors in one round trip.
bool ReadStoredProfile(xcb_randr_output_t output, xcb_atom_t profileAtom, std::vector<unsigned char>& profileBytes)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || output == XCB_NONE || profileAtom == XCB_ATOM_NONE) {
        return false;
    }
    xcb_randr_get_output_property_cookie_t outputAsked;
    xcb_randr_get_monitors_cookie_t monitorsAsked;
    {
        const RequestBatch batch;
        outputAsked =
            xcb_randr_get_output_property(connection, output, profileAtom, XCB_ATOM_ANY, 0, kReadUnits, 0, 0);
        monitorsAsked = xcb_randr_get_monitors(connection, RootWindow(), 1);
    }
    const auto onOutput = Await<xcb_randr_get_output_property_reply_t>(outputAsked);
    const auto monitors = Await<xcb_randr_get_monitors_reply_t>(monitorsAsked);
    if (onOutput && TakeBytes(onOutput.get(), xcb_randr_get_output_property_data(onOutput.get()),
                              xcb_randr_get_output_property_data_length(onOutput.get()), profileBytes)) {
        return true;
    }
    const int index = XineramaIndex(monitors.get(), output);
    if (index < 0) {
        return false;
    }
    const std::string rootName = std::string(kProfileAtom) + "_" + std::to_string(index);
    return ReadRootProfile(connection, index == 0 ? profileAtom : ExistingAtom(connection, rootName), profileBytes);
}

}  // namespace kelvara::x11
