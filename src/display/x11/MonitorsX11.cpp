#include "display/x11/MonitorsX11.h"

#include <algorithm>
#include <optional>

#include "display/x11/ConnectionX11.h"

namespace kelvara::x11 {

namespace {

constexpr char kXwaylandExtension[] = "XWAYLAND";
// Xwayland puts this output property on every output it emulates; Xwayland
// before 23 has no XWAYLAND extension.
constexpr char kEmulationProperty[] = "RANDR Emulation";
// X's ICC profile convention stores a monitor's profile under this name
// (StoredProfileX11.h); asked here, so that a server where nobody stored one
// costs no round trip more.
constexpr char kProfileProperty[] = "_ICC_PROFILE";

// What the server says about itself before any RandR request can go out.
struct ServerTraits {
    bool randr = false;
    bool xwaylandExtension = false;
    xcb_atom_t emulation = XCB_ATOM_NONE;  // none on a server where nothing ever named the property
    xcb_atom_t profile = XCB_ATOM_NONE;    // the same
};

// One round trip. RandR's opcode is prefetched: xcb_get_extension_data alone
// would wait for it without a deadline.
std::optional<ServerTraits> AskServerTraits(xcb_connection_t* connection)
{
    xcb_query_extension_cookie_t xwayland;
    xcb_intern_atom_cookie_t emulation;
    xcb_intern_atom_cookie_t profile;
    {
        const RequestBatch batch;
        xcb_prefetch_extension_data(connection, &xcb_randr_id);
        xwayland = xcb_query_extension(connection, sizeof kXwaylandExtension - 1, kXwaylandExtension);
        emulation = xcb_intern_atom(connection, 1, sizeof kEmulationProperty - 1, kEmulationProperty);
        profile = xcb_intern_atom(connection, 1, sizeof kProfileProperty - 1, kProfileProperty);
    }
    const auto xwaylandReply = Await<xcb_query_extension_reply_t>(xwayland);
    const auto emulationReply = Await<xcb_intern_atom_reply_t>(emulation);
    const auto profileReply = Await<xcb_intern_atom_reply_t>(profile);
    if (!xwaylandReply || !emulationReply || !profileReply) {
        return std::nullopt;
    }
    // Both replies came after RandR's, so this does not wait.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    return ServerTraits{randr != nullptr && randr->present != 0, xwaylandReply->present != 0, emulationReply->atom,
                        profileReply->atom};
}

struct Resources {
    Reply<xcb_randr_get_screen_resources_current_reply_t> current;
    xcb_randr_output_t primary = XCB_NONE;
    std::vector<xcb_randr_output_t> outputs;
    std::vector<xcb_randr_crtc_t> crtcs;
};

// One round trip; none when the server has no RandR 1.3 or would not answer.
std::optional<Resources> AskResources(xcb_connection_t* connection)
{
    const xcb_window_t root = RootWindow();
    xcb_randr_query_version_cookie_t version;
    xcb_randr_get_screen_resources_current_cookie_t current;
    xcb_randr_get_output_primary_cookie_t primary;
    {
        const RequestBatch batch;
        version = xcb_randr_query_version(connection, 1, 3);
        current = xcb_randr_get_screen_resources_current(connection, root);
        primary = xcb_randr_get_output_primary(connection, root);
    }
    const auto versionReply = Await<xcb_randr_query_version_reply_t>(version);
    Resources resources;
    resources.current = Await<xcb_randr_get_screen_resources_current_reply_t>(current);
    const auto primaryReply = Await<xcb_randr_get_output_primary_reply_t>(primary);
    const bool knowsCurrent = versionReply && (versionReply->major_version > 1 ||
                                                    (versionReply->major_version == 1 && versionReply->minor_version >= 3));
    if (!knowsCurrent || !resources.current || !primaryReply ||
        !ReplyHolds(resources.current.get(),
                    xcb_randr_get_screen_resources_current_names_end(resources.current.get()).data)) {
        return std::nullopt;
    }
    const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.current.get());
    const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.current.get());
    resources.outputs.assign(outputs, outputs + resources.current->num_outputs);
    resources.crtcs.assign(crtcs, crtcs + resources.current->num_crtcs);
    resources.primary = primaryReply->output;
    return resources;
}

struct Details {
    std::vector<Reply<xcb_randr_get_output_info_reply_t>> outputs;
    std::vector<Reply<xcb_randr_get_output_property_reply_t>> emulation;  // empty without the property's atom
    std::vector<Reply<xcb_randr_get_crtc_info_reply_t>> crtcs;
    std::vector<Reply<xcb_randr_get_crtc_gamma_size_reply_t>> gammaSizes;
};

// One round trip for every output and every CRTC. A reply that is missing
// (an error: an output gone meanwhile) leaves its slot empty.
Details AskDetails(xcb_connection_t* connection, const Resources& resources, xcb_atom_t emulation)
{
    const xcb_timestamp_t config = resources.current->config_timestamp;
    std::vector<xcb_randr_get_output_info_cookie_t> outputs;
    std::vector<xcb_randr_get_output_property_cookie_t> properties;
    std::vector<xcb_randr_get_crtc_info_cookie_t> crtcs;
    std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> gammaSizes;
    {
        const RequestBatch batch;
        for (const xcb_randr_output_t output : resources.outputs) {
            outputs.push_back(xcb_randr_get_output_info(connection, output, config));
            if (emulation != XCB_ATOM_NONE) {
                properties.push_back(
                    xcb_randr_get_output_property(connection, output, emulation, XCB_ATOM_ANY, 0, 1, 0, 0));
            }
        }
        for (const xcb_randr_crtc_t crtc : resources.crtcs) {
            crtcs.push_back(xcb_randr_get_crtc_info(connection, crtc, config));
            gammaSizes.push_back(xcb_randr_get_crtc_gamma_size(connection, crtc));
        }
    }
    Details details;
    for (const auto& cookie : outputs) {
        details.outputs.push_back(Await<xcb_randr_get_output_info_reply_t>(cookie));
    }
    for (const auto& cookie : properties) {
        details.emulation.push_back(Await<xcb_randr_get_output_property_reply_t>(cookie));
    }
    for (std::size_t i = 0; i < crtcs.size(); ++i) {
        details.crtcs.push_back(Await<xcb_randr_get_crtc_info_reply_t>(crtcs[i]));
        details.gammaSizes.push_back(Await<xcb_randr_get_crtc_gamma_size_reply_t>(gammaSizes[i]));
    }
    return details;
}

// The monitor that the output of that index is, when its CRTC shows a mode.
std::optional<MonitorX11> MonitorOf(std::size_t outputIndex, const Resources& resources, const Details& details)
{
    const xcb_randr_get_output_info_reply_t* output = details.outputs[outputIndex].get();
    const bool primary = resources.outputs[outputIndex] == resources.primary;
    if (output == nullptr || output->status != XCB_RANDR_SET_CONFIG_SUCCESS || output->crtc == XCB_NONE ||
        !ReplyHolds(output, xcb_randr_get_output_info_name_end(output).data)) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(resources.crtcs, output->crtc);
    if (found == resources.crtcs.end()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(found - resources.crtcs.begin());
    const xcb_randr_get_crtc_info_reply_t* crtc = details.crtcs[index].get();
    const xcb_randr_get_crtc_gamma_size_reply_t* gammaSize = details.gammaSizes[index].get();
    if (crtc == nullptr || crtc->status != XCB_RANDR_SET_CONFIG_SUCCESS || crtc->mode == XCB_NONE ||
        gammaSize == nullptr) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output));
    MonitorX11 monitor;
    monitor.info.name.assign(name, output->name_len);
    monitor.info.x = crtc->x;
    monitor.info.y = crtc->y;
    monitor.info.width = crtc->width;
    monitor.info.height = crtc->height;
    monitor.info.gammaSize = gammaSize->size;
    monitor.info.primary = primary;
    monitor.output = resources.outputs[outputIndex];
    monitor.crtc = output->crtc;
    return monitor;
}

bool Emulated(const Reply<xcb_randr_get_output_property_reply_t>& property)
{
    return property && property->type != XCB_ATOM_NONE;
}

bool HasEmulatedOutput(const Details& details) { return std::ranges::any_of(details.emulation, Emulated); }

struct PrimaryDetails {
    Reply<xcb_randr_get_output_info_reply_t> output;
    Reply<xcb_randr_get_output_property_reply_t> emulation;  // none without the property's atom
    std::vector<Reply<xcb_randr_get_crtc_gamma_size_reply_t>> gammaSizes;  // of every CRTC
};

// One round trip for the primary output and the gamma size of every CRTC:
// which CRTC the output uses its reply tells, and a size costs the server
// next to nothing (sixteen of them add nothing a round trip shows, measured),
// where asking for one after the reply would cost another round trip.
PrimaryDetails AskPrimaryDetails(xcb_connection_t* connection, const Resources& resources, xcb_atom_t emulation)
{
    xcb_randr_get_output_info_cookie_t output;
    xcb_randr_get_output_property_cookie_t property{};
    std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> gammaSizes;
    {
        const RequestBatch batch;
        output = xcb_randr_get_output_info(connection, resources.primary, resources.current->config_timestamp);
        if (emulation != XCB_ATOM_NONE) {
            property = xcb_randr_get_output_property(connection, resources.primary, emulation, XCB_ATOM_ANY, 0, 1, 0,
                                                     0);
        }
        for (const xcb_randr_crtc_t crtc : resources.crtcs) {
            gammaSizes.push_back(xcb_randr_get_crtc_gamma_size(connection, crtc));
        }
    }
    PrimaryDetails details;
    details.output = Await<xcb_randr_get_output_info_reply_t>(output);
    if (emulation != XCB_ATOM_NONE) {
        details.emulation = Await<xcb_randr_get_output_property_reply_t>(property);
    }
    for (const auto& cookie : gammaSizes) {
        details.gammaSizes.push_back(Await<xcb_randr_get_crtc_gamma_size_reply_t>(cookie));
    }
    return details;
}

// The primary as a monitor when its output uses a CRTC of the screen: an
// output has a CRTC only while that CRTC shows a mode. Its place on the
// screen is not asked; the gamma calls ask the CRTC whether it still shows
// the output.
std::optional<MonitorX11> PrimaryMonitor(const Resources& resources, const PrimaryDetails& details)
{
    const xcb_randr_get_output_info_reply_t* output = details.output.get();
    if (output == nullptr || output->status != XCB_RANDR_SET_CONFIG_SUCCESS || output->crtc == XCB_NONE ||
        !ReplyHolds(output, xcb_randr_get_output_info_name_end(output).data)) {
        return std::nullopt;
    }
    const auto found = std::ranges::find(resources.crtcs, output->crtc);
    if (found == resources.crtcs.end()) {
        return std::nullopt;
    }
    const xcb_randr_get_crtc_gamma_size_reply_t* gammaSize =
        details.gammaSizes[static_cast<std::size_t>(found - resources.crtcs.begin())].get();
    if (gammaSize == nullptr) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output));
    MonitorX11 monitor;
    monitor.info.name.assign(name, output->name_len);
    monitor.info.gammaSize = gammaSize->size;
    monitor.info.primary = true;
    monitor.output = resources.primary;
    monitor.crtc = output->crtc;
    return monitor;
}

// Asked once a run: they do not change while the server runs.
const ServerTraits* KnownServerTraits(xcb_connection_t* connection)
{
    static std::optional<ServerTraits> traits;
    if (!traits) {
        traits = AskServerTraits(connection);
    }
    return traits ? &*traits : nullptr;
}

enum class Scope {
    EveryMonitor,
    MonitorOne,  // the primary alone when it shows a picture
};

void AddEveryMonitor(xcb_connection_t* connection, const Resources& resources, xcb_atom_t emulation,
                     ScreenLayout& layout)
{
    const Details details = AskDetails(connection, resources, emulation);
    for (std::size_t i = 0; i < resources.outputs.size(); ++i) {
        if (auto monitor = MonitorOf(i, resources, details)) {
            layout.monitors.push_back(std::move(*monitor));
        }
    }
    layout.wayland = layout.wayland || HasEmulatedOutput(details);
}

// Whether the primary was added: not when there is none or it shows no picture.
bool AddPrimary(xcb_connection_t* connection, const Resources& resources, xcb_atom_t emulation,
                ScreenLayout& layout)
{
    if (resources.primary == XCB_NONE) {
        return false;
    }
    const PrimaryDetails details = AskPrimaryDetails(connection, resources, emulation);
    std::optional<MonitorX11> primary = PrimaryMonitor(resources, details);
    if (!primary) {
        return false;
    }
    layout.monitors.push_back(std::move(*primary));
    layout.wayland = layout.wayland || Emulated(details.emulation);
    return true;
}

std::optional<ScreenLayout> AskScreenLayout(Scope scope)
{
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const ServerTraits* traits = KnownServerTraits(connection);
    if (traits == nullptr) {
        return std::nullopt;
    }
    ScreenLayout layout;
    layout.wayland = traits->xwaylandExtension;
    layout.profileAtom = traits->profile;
    const std::optional<Resources> resources = traits->randr ? AskResources(connection) : std::nullopt;
    // A connection given up while the primary was asked is asked no more.
    if (resources && (scope == Scope::EveryMonitor ||
                      (!AddPrimary(connection, *resources, traits->emulation, layout) && Connection() != nullptr))) {
        AddEveryMonitor(connection, *resources, traits->emulation, layout);
    }
    // An answer that broke off is no layout, unlike a server without RandR.
    if (Connection() == nullptr) {
        return std::nullopt;
    }
    return layout;
}

// The run's line about the display is printed once, however often this is asked.
std::optional<ScreenLayout> Reported(std::optional<ScreenLayout> layout)
{
    if (layout && layout->wayland) {
        ReportDisplay("the X display '" + DisplayName() +
                      "' belongs to a Wayland compositor, whose gamma cannot be set through X");
    }
    return layout;
}

}  // namespace

std::optional<ScreenLayout> ReadScreenLayout() { return Reported(AskScreenLayout(Scope::EveryMonitor)); }

std::optional<ScreenLayout> ReadMonitorOneLayout() { return Reported(AskScreenLayout(Scope::MonitorOne)); }

}  // namespace kelvara::x11
