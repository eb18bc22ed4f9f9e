// kelvara-test-compositor: a Wayland compositor on wlroots 0.15 that shows
// nothing and exists for its gamma tables. Its outputs are wlroots outputs
// with backend calls of our own: each answers the gamma size it was given and
// records every table it is committed, so that a test can read what a
// client's zwlr_gamma_control_v1 did. The protocol side is wlroots' own: its
// gamma control manager (version 1), its xdg-output manager (version 3) on an
// output layout, its wl_output globals (version 4, with name); or older ones. It needs no
// DRM, no renderer and no input, and runs as root as well.
//
//   kelvara-test-compositor --socket NAME --output NAME:WxH+X+Y:GAMMASIZE...
//                           [--witness DIR] [--control FIFO] [--no-gamma-manager]
//                           [--old-versions] [--shown-name OUTPUT=NAME]...
//
// The socket is NAME in $XDG_RUNTIME_DIR. An output of gamma size 0 has no
// table. --old-versions offers wl_output at version 3 (without its name) and
// xdg-output at version 2, as compositors did before wl_output had names;
// --shown-name tells the clients another name for an output given before
// (which may be another output's: compositors are not bound to unique
// names), while the witness and the FIFO know it by its own. It prints "ready" once the socket takes clients, and ends with 0 on
// SIGTERM or SIGINT.
//
// The witness folder DIR gets
// - NAME.gamma: the table the output shows after a commit that carried one,
//   red, green, then blue, GAMMASIZE host-order u16 each, written beside and
//   renamed. There is no file while the output shows its own table: at the
//   start, after a reset (wlroots commits an empty table when a gamma control
//   ends) and after the output is removed.
// - events.log, one line appended per event: "NAME added" (also for each
//   output at the start), "NAME set SIZE", "NAME reset", "NAME removed",
//   "NAME failing", "NAME healed", "NAME refused" (a test or commit of a
//   failing output turned down), "NAME flooding", "NAME calm",
//   "NAME to go at set".
// The FIFO, which the compositor makes (it must not exist) and removes at
// the end, takes one command a line: "remove NAME" unplugs the output with
// its global, "add NAME" plugs it back as the command line gave it, "fail
// NAME" makes its tests and commits fail (a set_gamma then gets `failed`),
// "heal NAME" ends that, "flood NAME" sends its clients the output's mode
// and done events ten times a millisecond (a compositor that re-announces
// its outputs in a loop), "calm NAME" ends that, "remove-at-set NAME"
// unplugs the output when a
// client next sets its table, before the compositor handles the request (as
// an output unplugged while the request was on its way). A command that does
// not fit is said on stderr.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

extern "C" {
#include <wayland-server-protocol.h>
#include <wlr/backend/headless.h>
#include <wlr/interfaces/wlr_output.h>
#include <wlr/types/wlr_gamma_control_v1.h>
#include <wlr/types/wlr_output_layout.h>
#include <wlr/types/wlr_xdg_output_v1.h>
#include <wlr/util/log.h>
}

#include "CompositorOptions.h"
#include "Witness.h"

namespace {

struct Compositor;

// One test output. It begins with wlroots' output, so that the wlr_output
// wlroots hands to our backend calls is this.
struct TestOutput {
  wlr_output base;
  Compositor* compositor;
  const OutputSettings* settings;
  bool failing;  // every test and commit is refused
  wl_listener frame;
  wl_event_source* flood;  // while it floods its clients with events; null otherwise
};
static_assert(std::is_standard_layout_v<TestOutput> && offsetof(TestOutput, base) == 0);

// Clients go first at the end, so that their gamma controls end while the
// outputs exist; the witness keeps what the outputs showed last.
struct Compositor {
  wl_display* display;
  wlr_backend* backend;
  wlr_output_layout* layout;
  const CompositorOptions* options;
  Witness witness;
  std::map<std::string, TestOutput*, std::less<>> plugged;
  std::string removeAtSet;  // the output to unplug at the next set_gamma of it

  ~Compositor() {
    wl_display_destroy_clients(display);
    for (const auto& [name, ours] : plugged) {
      wlr_output_destroy(&ours->base);
    }
  }
};

TestOutput* Ours(wlr_output* output) {
  return reinterpret_cast<TestOutput*>(output);
}

std::size_t GammaSize(wlr_output* output) {
  return Ours(output)->settings->gammaSize;
}

// wlroots tests a gamma table before it takes it; a failing output refuses
// it, and the client hears `failed`.
bool TestPending(wlr_output* output) {
  TestOutput* ours = Ours(output);
  if (ours->failing && (output->pending.committed & WLR_OUTPUT_STATE_GAMMA_LUT)) {
    ours->compositor->witness.Event(ours->settings->name + " refused");
  }
  return !ours->failing;
}

// A table of size 0 is how wlroots gives the output its own table back when
// a gamma control goes.
void RecordGamma(TestOutput* ours, const wlr_output_state& pending) {
  Witness& witness = ours->compositor->witness;
  const std::string& name = ours->settings->name;
  if (pending.gamma_lut_size == 0) {
    witness.NoTable(name);
    witness.Event(name + " reset");
    return;
  }
  witness.Table(name, pending.gamma_lut, pending.gamma_lut_size);
  witness.Event(name + " set " + std::to_string(pending.gamma_lut_size));
}

// What a real backend would send to the hardware; the mode is always a
// custom one, as these outputs list no modes.
bool CommitPending(wlr_output* output) {
  TestOutput* ours = Ours(output);
  const wlr_output_state& pending = output->pending;
  if (ours->failing) {
    ours->compositor->witness.Event(ours->settings->name + " refused");
    return false;
  }
  if (pending.committed & WLR_OUTPUT_STATE_MODE) {
    wlr_output_update_custom_mode(output, pending.custom_mode.width, pending.custom_mode.height,
                                  pending.custom_mode.refresh);
  }
  if (pending.committed & WLR_OUTPUT_STATE_ENABLED) {
    wlr_output_update_enabled(output, pending.enabled);
  }
  if (pending.committed & WLR_OUTPUT_STATE_GAMMA_LUT) {
    RecordGamma(ours, pending);
  }
  return true;
}

// The last of wlr_output_destroy. The gamma control of a vanishing output
// leaves a reset pending that wlroots 0.15 never frees.
void DestroyOutput(wlr_output* output) {
  TestOutput* ours = Ours(output);
  if (ours->flood != nullptr) {
    wl_event_source_remove(ours->flood);
  }
  wl_list_remove(&ours->frame.link);
  std::free(output->pending.gamma_lut);
  delete ours;
}

const wlr_output_impl kOutputCalls = {
    .set_cursor = nullptr,
    .move_cursor = nullptr,
    .destroy = DestroyOutput,
    .test = TestPending,
    .commit = CommitPending,
    .get_gamma_size = GammaSize,
    .get_cursor_formats = nullptr,
    .get_cursor_size = nullptr,
    .get_primary_formats = nullptr,
};

// The gamma control applies a table by scheduling a frame; as in any
// compositor, the frame commits what is pending. There is nothing to draw.
void HandleFrame(wl_listener* listener, void*) {
  TestOutput* ours = wl_container_of(listener, ours, frame);
  wlr_output_commit(&ours->base);
}

// Makes the output, lights it up in its mode and puts it in the layout,
// which announces its wl_output global.
bool Plug(Compositor& compositor, const OutputSettings& settings) {
  auto* ours = new TestOutput{};
  ours->compositor = &compositor;
  ours->settings = &settings;
  wlr_output* output = &ours->base;
  wlr_output_init(output, compositor.backend, &kOutputCalls, compositor.display);
  wlr_output_set_name(output, (settings.shownName.empty() ? settings.name : settings.shownName).c_str());
  wlr_output_set_description(output, ("Kelvara test output " + settings.name).c_str());
  std::snprintf(output->make, sizeof output->make, "Kelvara");
  std::snprintf(output->model, sizeof output->model, "test");
  ours->frame.notify = HandleFrame;
  wl_signal_add(&output->events.frame, &ours->frame);
  wlr_output_enable(output, true);
  wlr_output_set_custom_mode(output, settings.width, settings.height, 60000);
  if (!wlr_output_commit(output)) {
    std::fprintf(stderr, "kelvara-test-compositor: output %s does not light up\n", settings.name.c_str());
    wlr_output_destroy(output);
    return false;
  }
  wlr_output_layout_add(compositor.layout, output, settings.x, settings.y);
  compositor.plugged.emplace(settings.name, ours);
  compositor.witness.Event(settings.name + " added");
  return true;
}

// As an unplug: the global, the layout place and any gamma control go with
// the output, and its table with them.
void Unplug(Compositor& compositor, const std::string& name) {
  const auto found = compositor.plugged.find(name);
  wlr_output_destroy(&found->second->base);
  compositor.plugged.erase(found);
  compositor.witness.NoTable(name);
  compositor.witness.Event(name + " removed");
}

constexpr int kFloodEventsPerTick = 10;

int Flood(void* data) {
  TestOutput* ours = static_cast<TestOutput*>(data);
  wl_resource* resource;
  for (int i = 0; i < kFloodEventsPerTick; ++i) {
    wl_resource_for_each(resource, &ours->base.resources) {
      wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, ours->base.width, ours->base.height,
                          ours->base.refresh);
      if (wl_resource_get_version(resource) >= WL_OUTPUT_DONE_SINCE_VERSION) {
        wl_output_send_done(resource);
      }
    }
  }
  wl_event_source_timer_update(ours->flood, 1);
  return 0;
}

void SetFlooding(Compositor& compositor, TestOutput* ours, bool flooding) {
  if (flooding && ours->flood == nullptr) {
    ours->flood = wl_event_loop_add_timer(wl_display_get_event_loop(compositor.display), Flood, ours);
    wl_event_source_timer_update(ours->flood, 1);
  } else if (!flooding && ours->flood != nullptr) {
    wl_event_source_remove(ours->flood);
    ours->flood = nullptr;
  }
  compositor.witness.Event(ours->settings->name + (flooding ? " flooding" : " calm"));
}

// Requests are logged before they are handled: the output goes before the
// table that was meant for it arrives.
void WatchRequests(void* data, wl_protocol_logger_type direction, const wl_protocol_logger_message* message) {
  auto& compositor = *static_cast<Compositor*>(data);
  if (direction != WL_PROTOCOL_LOGGER_REQUEST || compositor.removeAtSet.empty() ||
      std::strcmp(message->message->name, "set_gamma") != 0 ||
      std::strcmp(wl_resource_get_class(message->resource), "zwlr_gamma_control_v1") != 0) {
    return;
  }
  const auto* control = static_cast<wlr_gamma_control_v1*>(wl_resource_get_user_data(message->resource));
  if (control != nullptr && Ours(control->output)->settings->name == compositor.removeAtSet) {
    compositor.removeAtSet.clear();
    Unplug(compositor, Ours(control->output)->settings->name);
  }
}

const OutputSettings* FindSpec(const Compositor& compositor, std::string_view name) {
  for (const OutputSettings& settings : compositor.options->outputs) {
    if (settings.name == name) {
      return &settings;
    }
  }
  return nullptr;
}

// One line of the FIFO: "remove NAME", "add NAME", "fail NAME", "heal NAME",
// "flood NAME", "calm NAME", "remove-at-set NAME".
void RunCommand(Compositor& compositor, std::string_view line) {
  const auto space = line.find(' ');
  const std::string_view verb = line.substr(0, space);
  const std::string_view name = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  const OutputSettings* settings = FindSpec(compositor, name);
  const auto plugged = compositor.plugged.find(name);
  const bool isPlugged = plugged != compositor.plugged.end();
  if (settings != nullptr && verb == "add" && !isPlugged) {
    Plug(compositor, *settings);
  } else if (settings != nullptr && verb == "remove" && isPlugged) {
    Unplug(compositor, settings->name);
  } else if (settings != nullptr && (verb == "flood" || verb == "calm") && isPlugged) {
    SetFlooding(compositor, plugged->second, verb == "flood");
  } else if (settings != nullptr && verb == "remove-at-set" && isPlugged) {
    compositor.removeAtSet = settings->name;
    compositor.witness.Event(settings->name + " to go at set");
  } else if (settings != nullptr && (verb == "fail" || verb == "heal") && isPlugged) {
    plugged->second->failing = verb == "fail";
    compositor.witness.Event(settings->name + (verb == "fail" ? " failing" : " healed"));
  } else {
    std::fprintf(stderr, "kelvara-test-compositor: cannot do '%.*s'\n", static_cast<int>(line.size()), line.data());
  }
}

struct Control {
  Compositor* compositor;
  std::string partial;  // a line not yet ended
};

int HandleControl(int fd, std::uint32_t, void* data) {
  auto* control = static_cast<Control*>(data);
  char buffer[512];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    control->partial.append(buffer, static_cast<std::size_t>(got));
  }
  std::size_t end;
  while ((end = control->partial.find('\n')) != std::string::npos) {
    RunCommand(*control->compositor, std::string_view(control->partial).substr(0, end));
    control->partial.erase(0, end + 1);
  }
  return 0;
}

int HandleStop(int, void* data) {
  wl_display_terminate(static_cast<wl_display*>(data));
  return 0;
}

struct DisplayDeleter {
  void operator()(wl_display* display) const { wl_display_destroy(display); }
};
struct BackendDeleter {
  void operator()(wlr_backend* backend) const { wlr_backend_destroy(backend); }
};
struct LayoutDeleter {
  void operator()(wlr_output_layout* layout) const { wlr_output_layout_destroy(layout); }
};
struct LoggerDeleter {
  void operator()(wl_protocol_logger* logger) const { wl_protocol_logger_destroy(logger); }
};
struct SourceDeleter {
  void operator()(wl_event_source* source) const { wl_event_source_remove(source); }
};
using EventSource = std::unique_ptr<wl_event_source, SourceDeleter>;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

// The FIFO is opened for reading and writing, so that a test's writer
// closing it never ends the stream. The compositor removes it at exit.
struct ControlFifo {
  std::string path;
  Fd file;
  ~ControlFifo() {
    if (!path.empty()) {
      unlink(path.c_str());
    }
  }
};

bool OpenControl(const std::string& path, ControlFifo& fifo) {
  if (mkfifo(path.c_str(), 0600) != 0) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot make the FIFO %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  fifo.path = path;
  fifo.file.fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fifo.file.fd < 0) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool oldVersions = false;

}  // namespace

// wlroots offers wl_output at version 4 and xdg-output at 3 and has no
// setting for less; its calls of libwayland-server's wl_global_create come
// here first, as an executable's definition of a library's call does. With
// --old-versions the two are offered as by compositors before wl_output had
// names (wlroots 0.14: wl_output 3, xdg-output 2).
extern "C" wl_global* wl_global_create(wl_display* display, const wl_interface* interface, int version, void* data,
                                       wl_global_bind_func_t bind) {
  using Create = wl_global* (*)(wl_display*, const wl_interface*, int, void*, wl_global_bind_func_t);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "wl_global_create"));
  if (oldVersions && std::strcmp(interface->name, "wl_output") == 0) {
    version = std::min(version, 3);
  } else if (oldVersions && std::strcmp(interface->name, "zxdg_output_manager_v1") == 0) {
    version = std::min(version, 2);
  }
  return create(display, interface, version, data, bind);
}

namespace {

int Serve(const CompositorOptions& options) {
  oldVersions = options.oldVersions;
  const std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_create());
  wl_event_loop* loop = wl_display_get_event_loop(display.get());
  // The headless backend only owns our outputs: it makes none of its own.
  const std::unique_ptr<wlr_backend, BackendDeleter> backend(wlr_headless_backend_create(display.get()));
  const std::unique_ptr<wlr_output_layout, LayoutDeleter> layout(wlr_output_layout_create());
  if (!backend || !layout || !wlr_xdg_output_manager_v1_create(display.get(), layout.get()) ||
      (options.gammaManager && !wlr_gamma_control_manager_v1_create(display.get()))) {
    std::fprintf(stderr, "kelvara-test-compositor: wlroots did not start\n");
    return 1;
  }
  Compositor compositor{display.get(), backend.get(), layout.get(), &options, Witness(options.witnessFolder), {}, {}};
  const EventSource stopTerm(wl_event_loop_add_signal(loop, SIGTERM, HandleStop, display.get()));
  const EventSource stopInterrupt(wl_event_loop_add_signal(loop, SIGINT, HandleStop, display.get()));
  const std::unique_ptr<wl_protocol_logger, LoggerDeleter> logger(
      wl_display_add_protocol_logger(display.get(), WatchRequests, &compositor));
  ControlFifo fifo;
  Control control{&compositor, {}};
  EventSource controlSource;
  if (!options.controlPath.empty()) {
    if (!OpenControl(options.controlPath, fifo)) {
      return 1;
    }
    controlSource.reset(wl_event_loop_add_fd(loop, fifo.file.fd, WL_EVENT_READABLE, HandleControl, &control));
  }
  for (const OutputSettings& settings : options.outputs) {
    if (!Plug(compositor, settings)) {
      return 1;
    }
  }
  if (wl_display_add_socket(display.get(), options.socket.c_str()) != 0) {
    std::fprintf(stderr, "kelvara-test-compositor: cannot listen on %s in XDG_RUNTIME_DIR\n", options.socket.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display.get());
  return 0;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// wlroots 0.15 destroys a removed output's global 5 s later, on a timer; when
// the display ends first, the timer and its data are never freed. The full
// allocation stacks show wlroots' frame under libwayland's timer.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:wlr_global_destroy_safe\n";
}
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0:print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
  const std::optional<CompositorOptions> options = ParseCompositorOptions(argc, argv);
  if (!options) {
    return 2;
  }
  wlr_log_init(WLR_ERROR, nullptr);
  return Serve(*options);
}
