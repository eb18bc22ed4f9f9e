#include "display/x11/StoredProfileSetX11.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "display/x11/ConnectionX11.h"
#include "display/x11/MonitorsX11.h"
#include "display/x11/StoredProfileX11.h"

namespace kelvara::x11 {

namespace {

constexpr char kProfileAtom[] = "_ICC_PROFILE";

std::optional<xcb_randr_output_t> OutputNamed(const NarrowText& name)
{
    const std::optional<ScreenLayout> layout = ReadScreenLayout();
    if (!layout || layout->wayland) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(layout->monitors, name,
                                         [](const MonitorX11& monitor) -> const NarrowText& { return monitor.info.name; });
    if (found == layout->monitors.end()) {
        return std::nullopt;
    }
    return found->output;
}

// The atoms of the output's property and of its Xinerama screen's root
// window property, made where nothing named them yet; none on failure.
struct ProfileAtoms {
    xcb_atom_t output = XCB_ATOM_NONE;
    xcb_atom_t root = XCB_ATOM_NONE;
};

xcb_atom_t AtomOf(const Reply<xcb_intern_atom_reply_t>& reply)
{
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<ProfileAtoms> InternAtoms(xcb_connection_t* connection, xcb_randr_output_t output)
{
    xcb_intern_atom_cookie_t outputAsked;
    xcb_randr_get_monitors_cookie_t monitorsAsked;
    {
        const RequestBatch batch;
        outputAsked = xcb_intern_atom(connection, 0, sizeof kProfileAtom - 1, kProfileAtom);
        monitorsAsked = xcb_randr_get_monitors(connection, RootWindow(), 1);
    }
    const auto outputAtom = Await<xcb_intern_atom_reply_t>(outputAsked);
    const auto monitors = Await<xcb_randr_get_monitors_reply_t>(monitorsAsked);
    const int index = XineramaIndex(monitors.get(), output);
    if (!outputAtom || index < 0) {
        return std::nullopt;
    }
    ProfileAtoms atoms{outputAtom->atom, outputAtom->atom};
    if (index > 0) {
        const std::string rootName = std::string(kProfileAtom) + "_" + std::to_string(index);
        xcb_intern_atom_cookie_t rootAsked;
        {
            const RequestBatch batch;
            rootAsked = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(rootName.size()), rootName.c_str());
        }
        atoms.root = AtomOf(Await<xcb_intern_atom_reply_t>(rootAsked));
    }
    if (atoms.output == XCB_ATOM_NONE || atoms.root == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return atoms;
}

}  // namespace

// Each change goes with a request with a reply after it, all in one batch:
// a reply comes after the server carried out (or refused) the change before it.
bool SetStoredProfile(const NarrowText& outputName, std::span<const unsigned char> profileBytes)
{
    const std::optional<xcb_randr_output_t> output = OutputNamed(outputName);
    xcb_connection_t* connection = Connection();
    if (!output || connection == nullptr) {
        return false;
    }
    const std::optional<ProfileAtoms> atoms = InternAtoms(connection, *output);
    if (!atoms) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(profileBytes.size());
    xcb_void_cookie_t onOutput;
    xcb_void_cookie_t onRoot;
    xcb_get_input_focus_cookie_t outputSync;
    xcb_get_input_focus_cookie_t rootSync;
    {
        const RequestBatch batch;
        if (profileBytes.empty()) {
            onOutput = xcb_randr_delete_output_property_checked(connection, *output, atoms->output);
            outputSync = xcb_get_input_focus(connection);
            onRoot = xcb_delete_property_checked(connection, RootWindow(), atoms->root);
        } else {
            onOutput = xcb_randr_change_output_property_checked(connection, *output, atoms->output, XCB_ATOM_CARDINAL,
                                                                8, XCB_PROP_MODE_REPLACE, length, profileBytes.data());
            outputSync = xcb_get_input_focus(connection);
            onRoot = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, RootWindow(), atoms->root,
                                                 XCB_ATOM_CARDINAL, 8, length, profileBytes.data());
        }
        rootSync = xcb_get_input_focus(connection);
    }
    const bool outputDone = AwaitDone(onOutput, outputSync.sequence);
    const bool rootDone = AwaitDone(onRoot, rootSync.sequence);
    return outputDone && rootDone;
}

}  // namespace kelvara::x11
