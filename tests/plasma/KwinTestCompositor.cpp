// kelvara-test-kwin: a Wayland compositor on libwayland-server that speaks
// KWin's output protocols, kde_output_device_v2 and kde_output_management_v2,
// from our XML, and shows nothing. Its output devices tell their name,
// place, mode, ICC profile path and colour source as KWin does; its output
// management takes configurations, records the ICC profile path and colour
// source it is given, and answers apply as told. The core protocol is
// libwayland-server's own; libwayland-server refuses a request newer than
// the version of the object it is sent to, as KWin does.
//
//   kelvara-test-kwin --socket NAME --output NAME:WxH+X+Y[:PATH[:SOURCE]]...
//                     [--device-version N] [--management-version N] [--no-management]
//                     [--answer applied|failed|none] [--answer-delay MS] [--misreport] [--log FILE]
//
// The socket is NAME in $XDG_RUNTIME_DIR. An output's PATH is the ICC
// profile assigned to it at the start (none when left out), its SOURCE the
// colour source it tells (0 sRGB, 1 ICC, 2 EDID; ICC with a profile and
// sRGB without one when left out). The device and
// manager globals are offered at versions 7 and 8 unless told otherwise
// (KWin 5.27 offers 2 and 3). --answer says how apply is answered: applied
// (the default: the outputs take the configuration, tell their new
// properties, then `applied` follows), failed (nothing changes) or none (no
// answer ever); --answer-delay holds the answer back that long.
// --misreport makes the outputs keep telling their old profile after an
// apply that took. The log FILE gets one line per event, appended and
// flushed at once:
//   bound device NAME VERSION | bound management VERSION
//   NAME icc PATH | NAME source N       (a configuration's requests)
//   apply applied | apply failed | apply unanswered
// It prints "ready" once the socket takes clients, and ends with 0 on
// SIGTERM or SIGINT.
#include <wayland-server-core.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kde-output-device-v2-server-protocol.h"
#include "kde-output-management-v2-server-protocol.h"

namespace {

struct OutputSettings {
    std::string name;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::string profilePath;
    std::optional<std::uint32_t> source;
};

enum class Answer { applied, failed, none };

struct Options {
    std::string socket;
    std::vector<OutputSettings> outputs;
    int deviceVersion = 7;
    int managementVersion = 8;
    bool management = true;
    Answer answer = Answer::applied;
    int answerDelayMilliseconds = 0;
    bool misreport = false;
    std::string logPath;
};

struct Compositor;

// An output and the device resources bound to it.
struct Output {
    Compositor* compositor = nullptr;
    OutputSettings settings;
    std::uint32_t source = 0;  // sRGB, or ICC while a profile is assigned
    wl_global* global = nullptr;
    std::vector<wl_resource*> resources;
};

struct Compositor {
    wl_display* display = nullptr;
    const Options* options = nullptr;
    std::FILE* log = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
};

void Log(Compositor& compositor, const std::string& line)
{
    if (compositor.log != nullptr) {
        std::fprintf(compositor.log, "%s\n", line.c_str());
        std::fflush(compositor.log);
    }
}

// ---- output devices

// What a device tells on binding and after a change; the mode goes only
// with the binding, as KWin sends a mode once.
void TellProperties(Output& output, wl_resource* resource, wl_resource* mode)
{
    const OutputSettings& s = output.settings;
    const int version = wl_resource_get_version(resource);
    kde_output_device_v2_send_geometry(resource, s.x, s.y, 600, 340, KDE_OUTPUT_DEVICE_V2_SUBPIXEL_UNKNOWN, "Kelvara",
                                       "test", KDE_OUTPUT_DEVICE_V2_TRANSFORM_NORMAL);
    if (mode != nullptr) {
        kde_output_device_v2_send_mode(resource, mode);
        kde_output_device_mode_v2_send_size(mode, s.width, s.height);
        kde_output_device_mode_v2_send_refresh(mode, 60000);
        kde_output_device_mode_v2_send_preferred(mode);
        kde_output_device_v2_send_current_mode(resource, mode);
    }
    kde_output_device_v2_send_enabled(resource, 1);
    kde_output_device_v2_send_uuid(resource, ("kelvara-" + s.name).c_str());
    if (version >= KDE_OUTPUT_DEVICE_V2_NAME_SINCE_VERSION) {
        kde_output_device_v2_send_name(resource, s.name.c_str());
    }
    if (version >= KDE_OUTPUT_DEVICE_V2_ICC_PROFILE_PATH_SINCE_VERSION) {
        kde_output_device_v2_send_icc_profile_path(resource, s.profilePath.c_str());
    }
    if (version >= KDE_OUTPUT_DEVICE_V2_COLOR_PROFILE_SOURCE_SINCE_VERSION) {
        kde_output_device_v2_send_color_profile_source(resource, output.source);
    }
    kde_output_device_v2_send_done(resource);
}

void ForgetDeviceResource(wl_resource* resource)
{
    auto* output = static_cast<Output*>(wl_resource_get_user_data(resource));
    std::erase(output->resources, resource);
}

void BindDevice(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* output = static_cast<Output*>(data);
    wl_resource* resource = wl_resource_create(client, &kde_output_device_v2_interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    // The device has no requests.
    wl_resource_set_implementation(resource, nullptr, output, ForgetDeviceResource);
    output->resources.push_back(resource);
    wl_resource* mode = wl_resource_create(client, &kde_output_device_mode_v2_interface, 1, 0);
    if (mode == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    // Nor has the mode.
    wl_resource_set_implementation(mode, nullptr, nullptr, nullptr);
    Log(*output->compositor, "bound device " + output->settings.name + " " + std::to_string(version));
    TellProperties(*output, resource, mode);
}

Output* OutputOf(wl_resource* device)
{
    return static_cast<Output*>(wl_resource_get_user_data(device));
}

// ---- configurations

struct Change {
    Output* output;
    std::optional<std::string> profilePath;
    std::optional<std::uint32_t> source;
};

struct Configuration {
    Compositor* compositor = nullptr;
    wl_resource* resource = nullptr;
    std::vector<Change> changes;
    bool applied = false;
    wl_event_source* timer = nullptr;
};

Change& ChangeOf(Configuration& configuration, wl_resource* device)
{
    Output* output = OutputOf(device);
    for (Change& change : configuration.changes) {
        if (change.output == output) {
            return change;
        }
    }
    return configuration.changes.emplace_back(Change{output, std::nullopt, std::nullopt});
}

Configuration& ConfigurationOf(wl_resource* resource)
{
    return *static_cast<Configuration*>(wl_resource_get_user_data(resource));
}

void SetIccProfilePath(wl_client*, wl_resource* resource, wl_resource* device, const char* path)
{
    Configuration& configuration = ConfigurationOf(resource);
    ChangeOf(configuration, device).profilePath = path;
    Log(*configuration.compositor, OutputOf(device)->settings.name + " icc " + path);
}

void SetColorProfileSource(wl_client*, wl_resource* resource, wl_resource* device, std::uint32_t source)
{
    Configuration& configuration = ConfigurationOf(resource);
    ChangeOf(configuration, device).source = source;
    Log(*configuration.compositor, OutputOf(device)->settings.name + " source " + std::to_string(source));
}

// The outputs take the changes and tell them, then the client hears `applied`.
void AnswerApply(Configuration& configuration)
{
    Compositor& compositor = *configuration.compositor;
    switch (compositor.options->answer) {
    case Answer::applied:
        for (const Change& change : configuration.changes) {
            Output& output = *change.output;
            if (compositor.options->misreport) {
                continue;
            }
            if (change.profilePath) {
                output.settings.profilePath = *change.profilePath;
            }
            if (change.source) {
                output.source = *change.source;
            }
            for (wl_resource* device : output.resources) {
                TellProperties(output, device, nullptr);
            }
        }
        Log(compositor, "apply applied");
        kde_output_configuration_v2_send_applied(configuration.resource);
        break;
    case Answer::failed:
        Log(compositor, "apply failed");
        kde_output_configuration_v2_send_failed(configuration.resource);
        break;
    case Answer::none:
        Log(compositor, "apply unanswered");
        break;
    }
}

int AnswerLater(void* data)
{
    auto* configuration = static_cast<Configuration*>(data);
    wl_event_source_remove(configuration->timer);
    configuration->timer = nullptr;
    AnswerApply(*configuration);
    return 0;
}

void Apply(wl_client*, wl_resource* resource)
{
    Configuration& configuration = ConfigurationOf(resource);
    if (configuration.applied) {
        wl_resource_post_error(resource, KDE_OUTPUT_CONFIGURATION_V2_ERROR_ALREADY_APPLIED,
                               "an output configuration can be applied only once");
        return;
    }
    configuration.applied = true;
    const int delay = configuration.compositor->options->answerDelayMilliseconds;
    if (delay > 0) {
        configuration.timer = wl_event_loop_add_timer(wl_display_get_event_loop(configuration.compositor->display),
                                                      AnswerLater, &configuration);
        wl_event_source_timer_update(configuration.timer, delay);
        return;
    }
    AnswerApply(configuration);
}

void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

void FreeConfiguration(wl_resource* resource)
{
    Configuration* configuration = &ConfigurationOf(resource);
    if (configuration->timer != nullptr) {
        wl_event_source_remove(configuration->timer);
    }
    delete configuration;
}

// Requests that the tests do not look at.
template <typename... Args>
void Ignore(wl_client*, wl_resource*, Args...)
{
}

const struct kde_output_configuration_v2_interface kConfigurationRequests = {
    .enable = Ignore<wl_resource*, std::int32_t>,
    .mode = Ignore<wl_resource*, wl_resource*>,
    .transform = Ignore<wl_resource*, std::int32_t>,
    .position = Ignore<wl_resource*, std::int32_t, std::int32_t>,
    .scale = Ignore<wl_resource*, wl_fixed_t>,
    .apply = Apply,
    .destroy = DestroyResource,
    .overscan = Ignore<wl_resource*, std::uint32_t>,
    .set_vrr_policy = Ignore<wl_resource*, std::uint32_t>,
    .set_rgb_range = Ignore<wl_resource*, std::uint32_t>,
    .set_primary_output = Ignore<wl_resource*>,
    .set_priority = Ignore<wl_resource*, std::uint32_t>,
    .set_high_dynamic_range = Ignore<wl_resource*, std::uint32_t>,
    .set_sdr_brightness = Ignore<wl_resource*, std::uint32_t>,
    .set_wide_color_gamut = Ignore<wl_resource*, std::uint32_t>,
    .set_auto_rotate_policy = Ignore<wl_resource*, std::uint32_t>,
    .set_icc_profile_path = SetIccProfilePath,
    .set_brightness_overrides = Ignore<wl_resource*, std::int32_t, std::int32_t, std::int32_t>,
    .set_sdr_gamut_wideness = Ignore<wl_resource*, std::uint32_t>,
    .set_color_profile_source = SetColorProfileSource,
};

// ---- the output management

void CreateConfiguration(wl_client* client, wl_resource* manager, std::uint32_t id)
{
    auto* compositor = static_cast<Compositor*>(wl_resource_get_user_data(manager));
    wl_resource* resource =
        wl_resource_create(client, &kde_output_configuration_v2_interface, wl_resource_get_version(manager), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* configuration = new Configuration{compositor, resource, {}, false, nullptr};
    wl_resource_set_implementation(resource, &kConfigurationRequests, configuration, FreeConfiguration);
}

const struct kde_output_management_v2_interface kManagementRequests = {.create_configuration = CreateConfiguration};

void BindManagement(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* compositor = static_cast<Compositor*>(data);
    wl_resource* resource =
        wl_resource_create(client, &kde_output_management_v2_interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &kManagementRequests, compositor, nullptr);
    Log(*compositor, "bound management " + std::to_string(version));
}

// ---- the command line

std::optional<OutputSettings> ParseOutput(const std::string& text)
{
    OutputSettings settings;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    settings.name = text.substr(0, colon);
    const std::size_t second = text.find(':', colon + 1);
    const std::string geometry = text.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                                     : second - colon - 1);
    if (second != std::string::npos) {
        const std::size_t third = text.find(':', second + 1);
        settings.profilePath = text.substr(second + 1, third == std::string::npos ? std::string::npos
                                                                                   : third - second - 1);
        if (third != std::string::npos) {
            settings.source = static_cast<std::uint32_t>(std::atoi(text.c_str() + third + 1));
        }
    }
    char end = 0;
    if (std::sscanf(geometry.c_str(), "%dx%d+%d+%d%c", &settings.width, &settings.height, &settings.x, &settings.y,
                    &end) != 4) {
        return std::nullopt;
    }
    return settings;
}

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool valued = option == "--socket" || option == "--output" || option == "--device-version" ||
                            option == "--management-version" || option == "--answer" ||
                            option == "--answer-delay" || option == "--log";
        if (valued && i + 1 >= argc) {
            std::fprintf(stderr, "kelvara-test-kwin: %s needs a value\n", argv[i]);
            return std::nullopt;
        }
        if (option == "--socket") {
            options.socket = argv[++i];
        } else if (option == "--output") {
            const std::optional<OutputSettings> output = ParseOutput(argv[++i]);
            if (!output) {
                std::fprintf(stderr, "kelvara-test-kwin: not NAME:WxH+X+Y[:PATH[:SOURCE]]: %s\n", argv[i]);
                return std::nullopt;
            }
            options.outputs.push_back(*output);
        } else if (option == "--device-version") {
            options.deviceVersion = std::atoi(argv[++i]);
        } else if (option == "--management-version") {
            options.managementVersion = std::atoi(argv[++i]);
        } else if (option == "--no-management") {
            options.management = false;
        } else if (option == "--answer") {
            const std::string_view answer = argv[++i];
            if (answer == "applied") {
                options.answer = Answer::applied;
            } else if (answer == "failed") {
                options.answer = Answer::failed;
            } else if (answer == "none") {
                options.answer = Answer::none;
            } else {
                std::fprintf(stderr, "kelvara-test-kwin: --answer takes applied, failed or none\n");
                return std::nullopt;
            }
        } else if (option == "--answer-delay") {
            options.answerDelayMilliseconds = std::atoi(argv[++i]);
        } else if (option == "--misreport") {
            options.misreport = true;
        } else if (option == "--log") {
            options.logPath = argv[++i];
        } else {
            std::fprintf(stderr, "kelvara-test-kwin: unknown option %s\n", argv[i]);
            return std::nullopt;
        }
    }
    const bool versionsFit = options.deviceVersion >= 1 && options.deviceVersion <= kde_output_device_v2_interface.version &&
                             options.managementVersion >= 1 &&
                             options.managementVersion <= kde_output_management_v2_interface.version;
    if (options.socket.empty() || !versionsFit) {
        std::fprintf(stderr, "kelvara-test-kwin: --socket NAME is needed, and versions within our XML's\n");
        return std::nullopt;
    }
    return options;
}

int Stop(int, void* data)
{
    wl_display_terminate(static_cast<wl_display*>(data));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    Compositor compositor;
    compositor.options = &*options;
    if (!options->logPath.empty()) {
        compositor.log = std::fopen(options->logPath.c_str(), "a");
        if (compositor.log == nullptr) {
            std::perror("kelvara-test-kwin: the log");
            return 1;
        }
    }
    compositor.display = wl_display_create();
    if (compositor.display == nullptr || wl_display_add_socket(compositor.display, options->socket.c_str()) != 0) {
        std::fprintf(stderr, "kelvara-test-kwin: cannot listen on %s\n", options->socket.c_str());
        return 1;
    }
    wl_event_loop* loop = wl_display_get_event_loop(compositor.display);
    wl_event_source* sigterm = wl_event_loop_add_signal(loop, SIGTERM, Stop, compositor.display);
    wl_event_source* sigint = wl_event_loop_add_signal(loop, SIGINT, Stop, compositor.display);
    for (const OutputSettings& settings : options->outputs) {
        auto output = std::make_unique<Output>();
        output->compositor = &compositor;
        output->settings = settings;
        output->source = settings.source.value_or(settings.profilePath.empty() ? 0 : 1);
        output->global = wl_global_create(compositor.display, &kde_output_device_v2_interface, options->deviceVersion,
                                          output.get(), BindDevice);
        compositor.outputs.push_back(std::move(output));
    }
    if (options->management) {
        wl_global_create(compositor.display, &kde_output_management_v2_interface, options->managementVersion,
                         &compositor, BindManagement);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    wl_display_run(compositor.display);
    wl_display_destroy_clients(compositor.display);
    wl_event_source_remove(sigterm);
    wl_event_source_remove(sigint);
    wl_display_destroy(compositor.display);
    if (compositor.log != nullptr) {
        std::fclose(compositor.log);
    }
    return 0;
}
