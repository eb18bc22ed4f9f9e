#include "display/plasma/KwinConnection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/posix/StopRequestPosix.h"
#include "display/wlclient/CompositorSocket.h"
#include "display/wlclient/WaylandClientLibrary.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace kelvara::plasma {

namespace {

using Clock = std::chrono::steady_clock;
using wlclient::AddListener;
using wlclient::Bind;
using wlclient::MakeObject;
using wlclient::Request;
using wlclient::WaylandClient;

constexpr std::chrono::seconds kDeadline{5};
// How long one wait lasts at most before the deadline and the stop requests
// are looked at again.
constexpr int kSliceMilliseconds = 20;
constexpr std::size_t kShownBytes = 256;

// The library's calls; loaded by Connect before any other call is made.
const WaylandClient* client = nullptr;
const WaylandClient& Wl() { return *client; }

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kSliceMilliseconds));
}

// One step of a wait: sends what is queued, waits a slice for KWin, and
// takes in what came. libwayland itself never waits here.
bool WaitStep(wl_display* display, Clock::time_point deadline)
{
    const WaylandClient& wl = Wl();
    while (wl.display_prepare_read(display) != 0) {
        if (wl.display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    const bool sent = wl.display_flush(display) >= 0;
    if (!sent && errno != EAGAIN) {
        wl.display_cancel_read(display);
        return false;
    }
    pollfd ready{wl.display_get_fd(display), static_cast<short>(POLLIN | (sent ? 0 : POLLOUT)), 0};
    if (poll(&ready, 1, MillisecondsLeft(deadline)) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl.display_read_events(display) < 0) {
            return false;
        }
    } else {
        wl.display_cancel_read(display);
    }
    return wl.display_dispatch_pending(display) >= 0;
}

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

    // ---- waits and configurations

    static void OnSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

    static constexpr wl_callback_listener kSyncListener = {.done = OnSyncDone};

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

std::unique_ptr<KwinConnection> KwinConnection::Connect(std::string& problem, bool& stopped)
{
    // KWin's listen queue fills as any compositor's does: the connect is a
    // wait with the deadline and the stop requests, as wl_display_connect's is not.
    const wlclient::CompositorSocket socket = wlclient::ConnectCompositorSocket();
    stopped = socket.stopped;
    if (socket.fd < 0) {
        problem = socket.named ? socket.problem
                               : "cannot connect to the Wayland compositor: WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    std::string error;
    client = wlclient::LoadWaylandClient(error);
    if (client == nullptr) {
        close(socket.fd);
        problem = "cannot load libwayland-client (Debian: libwayland-client0): " + error;
        return nullptr;
    }
    std::unique_ptr<KwinConnection> connection(new KwinConnection);
    // The display owns the socket from here on, and closes it itself when it cannot be made.
    connection->display_ = Wl().display_connect_to_fd(socket.fd);
    if (connection->display_ == nullptr) {
        problem = "cannot connect to the Wayland compositor '" + Shown(CompositorName()) + "'";
        return nullptr;
    }
    connection->usable_ = true;
    connection->registry_ = MakeObject(Wl(), connection->display_, wlclient::kDisplayGetRegistry, *Wl().registry_interface,
                                       nullptr);
    AddListener(Wl(), connection->registry_, KwinEvents::kRegistryListener, connection.get());
    // The globals, bound as they come; then what the devices tell on binding.
    if (!connection->Roundtrip() || !connection->Roundtrip()) {
        problem = connection->problem_;
        stopped = connection->stopped_;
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

void KwinConnection::GiveUp(GiveUpReason reason)
{
    usable_ = false;
    switch (reason) {
    case GiveUpReason::deadline:
        problem_ = "the Wayland compositor '" + Shown(CompositorName()) + "' did not answer within 5 seconds";
        break;
    case GiveUpReason::broken:
        problem_ = "the connection to the Wayland compositor '" + Shown(CompositorName()) + "' broke";
        break;
    case GiveUpReason::stop:
        stopped_ = true;
        break;
    }
}

bool KwinConnection::WaitUntil(const bool& done)
{
    const Clock::time_point deadline = Clock::now() + kDeadline;
    while (usable_ && !done) {
        if (!WaitStep(display_, deadline)) {
            GiveUp(GiveUpReason::broken);
        } else if (StopRequestPending()) {
            GiveUp(GiveUpReason::stop);
        } else if (!done && Clock::now() >= deadline) {
            GiveUp(GiveUpReason::deadline);
        }
    }
    return usable_;
}

bool KwinConnection::Roundtrip()
{
    if (!usable_) {
        return false;
    }
    bool done = false;
    wl_proxy* sync = MakeObject(Wl(), display_, wlclient::kDisplaySync, *Wl().callback_interface, nullptr);
    AddListener(Wl(), sync, KwinEvents::kSyncListener, &done);
    const bool answered = WaitUntil(done);
    DestroyProxy(sync);
    return answered;
}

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
    const bool answered = WaitUntil(answer.done);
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

std::string Shown(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, kShownBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    if (text.size() > kShownBytes) {
        shown += "...";
    }
    return shown;
}

}  // namespace kelvara::plasma
