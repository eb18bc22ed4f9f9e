#include "display/plasma/KwinConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/ShownText.h"
#include "display/wlclient/CompositorSocket.h"
#include "display/wlclient/CompositorWait.h"
#include "display/wlclient/WaylandClientLibrary.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace kelvara::plasma {

namespace {

using wlclient::AddListener;
using wlclient::Bind;
using wlclient::MakeObject;
using wlclient::Request;
using wlclient::WaitEnd;
using wlclient::WaylandClient;


// The library's calls; loaded by Connect before any other call is made.
const WaylandClient* client = nullptr;
const WaylandClient& Wl() { return *client; }

void DestroyProxy(void* proxy) { Wl().proxy_destroy(static_cast<wl_proxy*>(proxy)); }

// Events that Kelvara takes no notice of.
template <typename Proxy, typename... Args>
void Ignore(void*, Proxy*, Args...)
{
}

}  // namespace

// The listeners, which reach into the connection's state.
struct KwinEvents {
    // ---- modes

    static void OnModeSize(void* data, kde_output_device_mode_v2*, std::int32_t width, std::int32_t height)
    {
        auto* mode = static_cast<DeviceMode*>(data);
        mode->width = width;
        mode->height = height;
    }

    // KWin destroys the mode after this event: the proxy goes with it.
    static void OnModeRemoved(void* data, kde_output_device_mode_v2*)
    {
        auto* mode = static_cast<DeviceMode*>(data);
        OutputDevice& device = *mode->device;
        if (device.currentMode == mode) {
            device.currentMode = nullptr;
        }
        DestroyProxy(mode->proxy);
        std::erase_if(device.modes, [&](const auto& kept) { return kept.get() == mode; });
    }

    static constexpr kde_output_device_mode_v2_listener kModeListener = {
        .size = OnModeSize,
        .refresh = Ignore<kde_output_device_mode_v2, std::int32_t>,
        .preferred = Ignore<kde_output_device_mode_v2>,
        .removed = OnModeRemoved,
    };

    // ---- devices

    static void OnGeometry(void* data, kde_output_device_v2*, std::int32_t x, std::int32_t y, std::int32_t,
                           std::int32_t, std::int32_t, const char*, const char*, std::int32_t)
    {
        auto* device = static_cast<OutputDevice*>(data);
        device->x = x;
        device->y = y;
    }

    static void OnCurrentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy)
    {
        auto* device = static_cast<OutputDevice*>(data);
        const auto found = std::ranges::find(device->modes, proxy, [](const auto& mode) { return mode->proxy; });
        device->currentMode = found != device->modes.end() ? found->get() : nullptr;
    }

    static void OnMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy)
    {
        auto* device = static_cast<OutputDevice*>(data);
        auto mode = std::make_unique<DeviceMode>();
        mode->device = device;
        mode->proxy = proxy;
        AddListener(Wl(), proxy, kModeListener, mode.get());
        device->modes.push_back(std::move(mode));
    }

    static void OnEnabled(void* data, kde_output_device_v2*, std::int32_t enabled)
    {
        static_cast<OutputDevice*>(data)->enabled = enabled != 0;
    }

    static void OnName(void* data, kde_output_device_v2*, const char* name)
    {
        static_cast<OutputDevice*>(data)->name = name != nullptr ? name : "";
    }

    static void OnIccProfilePath(void* data, kde_output_device_v2*, const char* path)
    {
        static_cast<OutputDevice*>(data)->iccProfilePath = path != nullptr ? path : "";
    }

    static void OnColorProfileSource(void* data, kde_output_device_v2*, std::uint32_t source)
    {
        auto* device = static_cast<OutputDevice*>(data);
        if (source <= static_cast<std::uint32_t>(ColorProfileSource::edid)) {
            device->colorProfileSource = static_cast<ColorProfileSource>(source);
        } else {
            device->colorProfileSource.reset();
        }
    }

    // Every event of the device up to the version bound, in the protocol's
    // order; libwayland calls each without looking whether it is there.
    static constexpr kde_output_device_v2_listener kDeviceListener = {
        .geometry = OnGeometry,
        .current_mode = OnCurrentMode,
        .mode = OnMode,
        .done = Ignore<kde_output_device_v2>,
        .scale = Ignore<kde_output_device_v2, wl_fixed_t>,
        .edid = Ignore<kde_output_device_v2, const char*>,
        .enabled = OnEnabled,
        .uuid = Ignore<kde_output_device_v2, const char*>,
        .serial_number = Ignore<kde_output_device_v2, const char*>,
        .eisa_id = Ignore<kde_output_device_v2, const char*>,
        .capabilities = Ignore<kde_output_device_v2, std::uint32_t>,
        .overscan = Ignore<kde_output_device_v2, std::uint32_t>,
        .vrr_policy = Ignore<kde_output_device_v2, std::uint32_t>,
        .rgb_range = Ignore<kde_output_device_v2, std::uint32_t>,
        .name = OnName,
        .high_dynamic_range = Ignore<kde_output_device_v2, std::uint32_t>,
        .sdr_brightness = Ignore<kde_output_device_v2, std::uint32_t>,
        .wide_color_gamut = Ignore<kde_output_device_v2, std::uint32_t>,
        .auto_rotate_policy = Ignore<kde_output_device_v2, std::uint32_t>,
        .icc_profile_path = OnIccProfilePath,
        .brightness_metadata = Ignore<kde_output_device_v2, std::uint32_t, std::uint32_t, std::uint32_t>,
        .brightness_overrides = Ignore<kde_output_device_v2, std::int32_t, std::int32_t, std::int32_t>,
        .sdr_gamut_wideness = Ignore<kde_output_device_v2, std::uint32_t>,
        .color_profile_source = OnColorProfileSource,
    };

    static void ReleaseDevice(OutputDevice& device)
    {
        for (const auto& mode : device.modes) {
            DestroyProxy(mode->proxy);
        }
        // The protocol has no request to release a device.
        DestroyProxy(device.proxy);
    }

    // ---- the registry

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version)
    {
        auto* connection = static_cast<KwinConnection*>(data);
        auto* proxy = reinterpret_cast<wl_proxy*>(registry);
        if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
            auto device = std::make_unique<OutputDevice>();
            device->global = name;
            device->version = std::min(version, kDeviceVersion);
            device->name = "KDE-" + std::to_string(name);
            device->proxy = reinterpret_cast<kde_output_device_v2*>(
                Bind(Wl(), proxy, name, kde_output_device_v2_interface, device->version));
            AddListener(Wl(), device->proxy, kDeviceListener, device.get());
            connection->devices_.push_back(std::move(device));
        } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 &&
                   connection->management_ == nullptr) {
            connection->managementVersion_ = std::min(version, kManagementVersion);
            connection->management_ = reinterpret_cast<kde_output_management_v2*>(
                Bind(Wl(), proxy, name, kde_output_management_v2_interface, connection->managementVersion_));
        }
    }

    static void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        auto& devices = static_cast<KwinConnection*>(data)->devices_;
        const auto gone = std::ranges::find(devices, name, [](const auto& device) { return device->global; });
        if (gone != devices.end()) {
            ReleaseDevice(**gone);
            devices.erase(gone);
        }
    }

    static constexpr wl_registry_listener kRegistryListener = {.global = OnGlobal, .global_remove = OnGlobalRemove};

    // ---- configurations

    struct Answer {
        bool done = false;
        bool applied = false;
    };

    static void OnApplied(void* data, kde_output_configuration_v2*)
    {
        auto* answer = static_cast<Answer*>(data);
        answer->done = true;
        answer->applied = true;
    }

    static void OnFailed(void* data, kde_output_configuration_v2*) { static_cast<Answer*>(data)->done = true; }

    static constexpr kde_output_configuration_v2_listener kConfigurationListener = {.applied = OnApplied,
                                                                                   .failed = OnFailed};
};

std::unique_ptr<KwinConnection> KwinConnection::Connect(std::string& problem)
{
    // KWin's listen queue fills as any compositor's does: the connect is a
    // wait with the deadline and the stop requests, as wl_display_connect's is not.
    const wlclient::CompositorSocket socket = wlclient::ConnectCompositorSocket();
    if (socket.fd < 0) {
        problem = socket.named ? socket.problem
                               : "cannot connect to the Wayland compositor: WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    std::unique_ptr<KwinConnection> connection(new KwinConnection);
    connection->display_ = wlclient::OpenDisplay(socket.fd, Shown(CompositorName()), client, problem);
    if (connection->display_ == nullptr) {
        return nullptr;
    }
    connection->usable_ = true;
    connection->registry_ = MakeObject(Wl(), connection->display_, wlclient::kDisplayGetRegistry, *Wl().registry_interface,
                                       nullptr);
    AddListener(Wl(), connection->registry_, KwinEvents::kRegistryListener, connection.get());
    // The globals, bound as they come; then what the devices tell on binding.
    if (!connection->Roundtrip() || !connection->Roundtrip()) {
        problem = connection->problem_;
        return nullptr;
    }
    return connection;
}

KwinConnection::~KwinConnection()
{
    for (const auto& device : devices_) {
        KwinEvents::ReleaseDevice(*device);
    }
    if (management_ != nullptr) {
        // The manager has no destructor request either.
        DestroyProxy(management_);
    }
    if (registry_ != nullptr) {
        DestroyProxy(registry_);
    }
    if (display_ != nullptr) {
        Wl().display_disconnect(display_);
    }
}

const OutputDevice* KwinConnection::DeviceNamed(const NarrowText& name) const
{
    const auto found = std::ranges::find(devices_, name, [](const auto& device) { return device->name; });
    return found != devices_.end() ? found->get() : nullptr;
}

std::uint32_t KwinConnection::ManagementVersion() const { return management_ != nullptr ? managementVersion_ : 0; }

bool KwinConnection::Answered(WaitEnd end)
{
    if (end != WaitEnd::answered) {
        usable_ = false;
        problem_ = wlclient::WaitProblem(end, Shown(CompositorName()));
    }
    return usable_;
}

bool KwinConnection::Roundtrip() { return usable_ && Answered(wlclient::Roundtrip(Wl(), display_)); }

Applied KwinConnection::ApplyIccProfile(const OutputDevice& device, const NarrowText& profilePath,
                                        std::optional<ColorProfileSource> source)
{
    if (!usable_ || management_ == nullptr) {
        return Applied::unanswered;
    }
    KwinEvents::Answer answer;
    wl_proxy* configuration = MakeObject(Wl(), management_, KDE_OUTPUT_MANAGEMENT_V2_CREATE_CONFIGURATION,
                                         kde_output_configuration_v2_interface, nullptr);
    AddListener(Wl(), configuration, KwinEvents::kConfigurationListener, &answer);
    Request(Wl(), configuration, KDE_OUTPUT_CONFIGURATION_V2_SET_ICC_PROFILE_PATH, 0, device.proxy,
            profilePath.c_str());
    if (source && managementVersion_ >= KDE_OUTPUT_CONFIGURATION_V2_SET_COLOR_PROFILE_SOURCE_SINCE_VERSION) {
        Request(Wl(), configuration, KDE_OUTPUT_CONFIGURATION_V2_SET_COLOR_PROFILE_SOURCE, 0, device.proxy,
                static_cast<std::uint32_t>(*source));
    }
    Request(Wl(), configuration, KDE_OUTPUT_CONFIGURATION_V2_APPLY, 0);
    // KWin sends the devices' new properties before `applied`: they are in
    // once the answer is.
    const bool answered = Answered(wlclient::WaitUntil(Wl(), display_, answer.done));
    Request(Wl(), configuration, KDE_OUTPUT_CONFIGURATION_V2_DESTROY, WL_MARSHAL_FLAG_DESTROY);
    if (!answered) {
        return Applied::unanswered;
    }
    Wl().display_flush(display_);
    return answer.applied ? Applied::applied : Applied::failed;
}

std::string CompositorName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr ? name : "";
}

std::string Shown(std::string_view text) { return ShownText(text, kShownFileNameBytes); }

}  // namespace kelvara::plasma
