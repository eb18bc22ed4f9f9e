#include "display/wayland/ConnectionWayland.h"

#include <algorithm>
#include <cstring>

#include "display/ProblemReport.h"
#include "display/wlclient/CompositorSocket.h"
#include "display/wlclient/CompositorWait.h"
#include "display/wlclient/WaylandClientLibrary.h"

namespace kelvara::wayland {

namespace {

using wlclient::AddListener;
using wlclient::MakeObject;
using wlclient::Request;
using wlclient::WaitEnd;
using wlclient::WaylandClient;

constexpr std::uint32_t kOutputVersion = 4;     // with the name event
constexpr std::uint32_t kXdgOutputVersion = 2;  // with the name event

// The library's calls; loaded by Connect before any other call is made.
const WaylandClient* client = nullptr;
const WaylandClient& Wl() { return *client; }

struct ConnectionState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_gamma_control_manager_v1* gammaManager = nullptr;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    bool usable = false;
    ProblemReport report;
    bool stopped = false;  // given up for a stop request
    std::string name;      // the compositor's, as the run's lines give it
    std::string problem;   // why the connection was given up

    ConnectionState() = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
    // The compositor drops what a client held when it disconnects; the
    // proxies are the client's to free.
    ~ConnectionState();
};

ConnectionState& State()
{
    static ConnectionState state;
    return state;
}

// A wait that was not answered ends the connection's use.
void GiveUp(WaitEnd end)
{
    ConnectionState& state = State();
    state.usable = false;
    if (end == WaitEnd::stop) {
        state.stopped = true;
        state.report.MarkSaid();
    } else {
        state.problem = wlclient::WaitProblem(end, CompositorName());
    }
    ReportCompositor(state.problem);
}

// ---- outputs

void OnGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t)
{
    auto* output = static_cast<Output*>(data);
    if (!output->logical) {
        output->x = x;
        output->y = y;
    }
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t)
{
    auto* output = static_cast<Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0 && !output->logical) {
        output->width = width;
        output->height = height;
    }
}

void OnOutputDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}

void OnName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }

void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnOutputDone, OnScale, OnName, OnDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    auto* output = static_cast<Output*>(data);
    output->logical = true;
    output->x = x;
    output->y = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    auto* output = static_cast<Output*>(data);
    output->logical = true;
    output->width = width;
    output->height = height;
}

void OnXdgDone(void*, zxdg_output_v1*) {}

// wl_output's own name comes first from version 4 on.
void OnXdgName(void* data, zxdg_output_v1*, const char* name)
{
    auto* output = static_cast<Output*>(data);
    if (output->outputVersion < 4) {
        output->name = name;
    }
}

void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone, OnXdgName,
                                                    OnXdgDescription};

void DescribeWithXdgOutput(Output& output)
{
    ConnectionState& state = State();
    if (state.xdgOutputManager != nullptr && output.xdgOutput == nullptr) {
        output.xdgOutput = reinterpret_cast<zxdg_output_v1*>(MakeObject(Wl(), state.xdgOutputManager,
            ZXDG_OUTPUT_MANAGER_V1_GET_XDG_OUTPUT, zxdg_output_v1_interface, nullptr, output.output));
        AddListener(Wl(), output.xdgOutput, kXdgOutputListener, &output);
    }
}

void ReleaseOutput(Output& output)
{
    if (output.xdgOutput != nullptr) {
        Request(Wl(), output.xdgOutput, ZXDG_OUTPUT_V1_DESTROY, WL_MARSHAL_FLAG_DESTROY);
    }
    if (output.outputVersion >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        Request(Wl(), output.output, WL_OUTPUT_RELEASE, WL_MARSHAL_FLAG_DESTROY);
    } else {
        Wl().proxy_destroy(reinterpret_cast<wl_proxy*>(output.output));
    }
}

ConnectionState::~ConnectionState()
{
    for (const auto& output : outputs) {
        ReleaseOutput(*output);
    }
    if (xdgOutputManager != nullptr) {
        Request(Wl(), xdgOutputManager, ZXDG_OUTPUT_MANAGER_V1_DESTROY, WL_MARSHAL_FLAG_DESTROY);
    }
    if (gammaManager != nullptr) {
        Request(Wl(), gammaManager, ZWLR_GAMMA_CONTROL_MANAGER_V1_DESTROY, WL_MARSHAL_FLAG_DESTROY);
    }
    if (registry != nullptr) {
        Wl().proxy_destroy(reinterpret_cast<wl_proxy*>(registry));
    }
    if (display != nullptr) {
        Wl().display_disconnect(display);
    }
}

// ---- the registry

template <typename Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t version)
{
    return reinterpret_cast<Proxy*>(wlclient::Bind(Wl(), registry, name, interface, version));
}

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    ConnectionState& state = State();
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        output->global = name;
        output->outputVersion = std::min(version, kOutputVersion);
        output->name = "WL-" + std::to_string(name);
        output->output = Bind<wl_output>(registry, name, wl_output_interface, output->outputVersion);
        AddListener(Wl(), output->output, kOutputListener, output.get());
        DescribeWithXdgOutput(*output);
        state.outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
        state.gammaManager =
            Bind<zwlr_gamma_control_manager_v1>(registry, name, zwlr_gamma_control_manager_v1_interface, 1);
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        state.xdgOutputManager = Bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface,
                                                              std::min(version, kXdgOutputVersion));
        for (const auto& output : state.outputs) {
            DescribeWithXdgOutput(*output);
        }
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t name)
{
    auto& outputs = State().outputs;
    const auto gone = std::ranges::find(outputs, name, [](const auto& output) { return output->global; });
    if (gone != outputs.end()) {
        ReleaseOutput(**gone);
        outputs.erase(gone);
    }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

GammaControl::~GammaControl()
{
    if (proxy != nullptr) {
        Request(Wl(), proxy, ZWLR_GAMMA_CONTROL_V1_DESTROY, WL_MARSHAL_FLAG_DESTROY);
        if (State().usable) {
            Wl().display_flush(State().display);
        }
    }
}

bool Connect(std::string& reason)
{
    const wlclient::CompositorSocket socket = wlclient::ConnectCompositorSocket();
    if (!socket.named) {
        return false;
    }
    ConnectionState& state = State();
    state.name = socket.name;
    if (socket.stopped) {
        // As a stop in the first round trip below.
        state.stopped = true;
        state.report.MarkSaid();
        return true;
    }
    if (socket.fd < 0) {
        reason = socket.problem;
        return false;
    }
    state.display = wlclient::OpenDisplay(socket.fd, CompositorName(), client, reason);
    if (state.display == nullptr) {
        return false;
    }
    state.usable = true;
    // Reported by the caller, which may find another display.
    state.report.MarkSaid();
    state.registry = reinterpret_cast<wl_registry*>(
        MakeObject(Wl(), state.display, WL_DISPLAY_GET_REGISTRY, wl_registry_interface, nullptr));
    AddListener(Wl(), state.registry, kRegistryListener, nullptr);
    // The globals; what the outputs bound for them say comes with the next
    // round trip, which every call that needs it makes.
    if (!Roundtrip()) {
        reason = state.problem;
        // A stop request cut the start short: no other display is tried,
        // this one's calls fail, and the run ends on the stop.
        return state.stopped;
    }
    state.report.Reset();
    if (state.gammaManager == nullptr) {
        reason = "the Wayland compositor '" + CompositorName() +
                 "' offers no gamma control (wlr-gamma-control-unstable-v1)";
        state.usable = false;
        return false;
    }
    return true;
}

const std::vector<std::unique_ptr<Output>>& Outputs() { return State().outputs; }

NarrowText DeviceName(const Output& output)
{
    std::size_t place = 1;
    for (const auto& other : State().outputs) {
        if (other.get() == &output) {
            break;
        }
        place += other->name == output.name ? 1 : 0;
    }
    return place == 1 ? output.name : output.name + kPlaceSeparator + std::to_string(place);
}

const Output* OutputOfDevice(const NarrowText& deviceName)
{
    const auto found = std::ranges::find_if(State().outputs, [&](const auto& output) {
        return DeviceName(*output) == deviceName;
    });
    return found != State().outputs.end() ? found->get() : nullptr;
}

bool OutputThere(std::uint32_t global)
{
    return std::ranges::any_of(State().outputs, [&](const auto& output) { return output->global == global; });
}

namespace {

void OnGammaSize(void* data, zwlr_gamma_control_v1*, std::uint32_t size)
{
    static_cast<GammaControl*>(data)->gammaSize = static_cast<int>(std::min<std::uint32_t>(size, 65536));
}

void OnFailed(void* data, zwlr_gamma_control_v1*) { static_cast<GammaControl*>(data)->failed = true; }

const zwlr_gamma_control_v1_listener kGammaControlListener = {OnGammaSize, OnFailed};

}  // namespace

std::unique_ptr<GammaControl> AskGammaControl(const Output& output)
{
    auto control = std::make_unique<GammaControl>();
    control->global = output.global;
    if (State().usable) {
        control->proxy = reinterpret_cast<zwlr_gamma_control_v1*>(MakeObject(Wl(), State().gammaManager,
            ZWLR_GAMMA_CONTROL_MANAGER_V1_GET_GAMMA_CONTROL, zwlr_gamma_control_v1_interface, nullptr, output.output));
        AddListener(Wl(), control->proxy, kGammaControlListener, control.get());
    } else {
        control->failed = true;
    }
    return control;
}

void SetGamma(const GammaControl& control, int fd)
{
    Request(Wl(), control.proxy, ZWLR_GAMMA_CONTROL_V1_SET_GAMMA, 0, fd);
}

bool Roundtrip()
{
    ConnectionState& state = State();
    if (!state.usable) {
        return false;
    }
    const WaitEnd end = wlclient::Roundtrip(Wl(), state.display);
    if (end != WaitEnd::answered) {
        GiveUp(end);
    }
    return state.usable;
}

bool DispatchEvents()
{
    ConnectionState& state = State();
    if (!state.usable) {
        return false;
    }
    if (!wlclient::DispatchArrived(Wl(), state.display)) {
        GiveUp(WaitEnd::broken);
        return false;
    }
    return true;
}

int Descriptor() { return State().usable ? Wl().display_get_fd(State().display) : -1; }

void ReportCompositor(const std::string& problem) { State().report.Say(problem); }

std::string CompositorName() { return State().name; }


}  // namespace kelvara::wayland
