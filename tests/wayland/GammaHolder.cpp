// kelvara-test-gamma-holder: a Wayland client that takes the gamma control of
// one output, loads a known table into it and holds it until SIGTERM or
// SIGINT. It says on stdout what came of it, one word a line:
//   held         the compositor took the table
//   failed       the compositor sent `failed` (at once or later)
//   unanswered   the compositor answered the claim with neither gamma_size nor failed
//   gone         the output's global went away while it was held
//   missing      no output of that name
//   unsupported  the compositor offers no gamma control manager
// It ends with 0 only when it held the table until it was stopped. The
// output is found by its wl_output name (version 4).
// The table: entry i of n in plane p (0 red, 1 green, 2 blue) is
// (i * 65535 / (n - 1)) >> p, so that the three planes differ.
// With --list it prints each output as
// "wl_output VERSION NAME xdg-output NAME WxH+X+Y" (logical size and position
// from xdg-output), in the order of the globals, and ends.
#include <poll.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wayland-client.h>

#include "wlr-gamma-control-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

template <typename Proxy, void (*Destroy)(Proxy*)>
struct ProxyDeleter {
  void operator()(Proxy* proxy) const { Destroy(proxy); }
};
template <typename Proxy, void (*Destroy)(Proxy*)>
using Owned = std::unique_ptr<Proxy, ProxyDeleter<Proxy, Destroy>>;

struct Output {
  Owned<wl_output, wl_output_destroy> output;
  Owned<zxdg_output_v1, zxdg_output_v1_destroy> xdgOutput;
  std::uint32_t global = 0;
  std::uint32_t version = 0;
  std::string name;     // from wl_output
  std::string xdgName;  // from xdg-output
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Client {
  Owned<wl_registry, wl_registry_destroy> registry;
  std::vector<std::unique_ptr<Output>> outputs;
  Owned<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgManager;
  Owned<zwlr_gamma_control_manager_v1, zwlr_gamma_control_manager_v1_destroy> gammaManager;
  std::uint32_t heldGlobal = 0;  // the held output's global, 0 before
  bool heldGone = false;
  std::uint32_t gammaSize = 0;
  bool failed = false;
};

void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
                const char*, std::int32_t) {}
void OnMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void OnOutputDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, std::int32_t) {}
void OnOutputName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name;
}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode,         OnOutputDone,
                                            OnScale,    OnOutputName, OnOutputDescription};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* client = static_cast<Client*>(data);
  if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<Output>();
    output->global = name;
    output->version = version;
    output->output.reset(static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, version < 4 ? version : 4)));
    wl_output_add_listener(output->output.get(), &kOutputListener, output.get());
    client->outputs.push_back(std::move(output));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && version >= 2) {
    client->xdgManager.reset(
        static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2)));
  } else if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
    client->gammaManager.reset(static_cast<zwlr_gamma_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1)));
  }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* client = static_cast<Client*>(data);
  if (name == client->heldGlobal) {
    client->heldGone = true;
  }
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  static_cast<Output*>(data)->x = x;
  static_cast<Output*>(data)->y = y;
}
void OnSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  static_cast<Output*>(data)->width = width;
  static_cast<Output*>(data)->height = height;
}
void OnDone(void*, zxdg_output_v1*) {}
void OnName(void* data, zxdg_output_v1*, const char* name) {
  static_cast<Output*>(data)->xdgName = name;
}
void OnDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnPosition, OnSize, OnDone, OnName, OnDescription};

void OnGammaSize(void* data, zwlr_gamma_control_v1*, std::uint32_t size) {
  static_cast<Client*>(data)->gammaSize = size;
}
void OnFailed(void* data, zwlr_gamma_control_v1*) {
  static_cast<Client*>(data)->failed = true;
}

const zwlr_gamma_control_v1_listener kGammaListener = {OnGammaSize, OnFailed};

// Red, green, then blue, as set_gamma reads them.
std::vector<std::uint16_t> KnownTable(std::uint32_t size) {
  std::vector<std::uint16_t> table(3 * std::size_t{size});
  const std::uint64_t last = size > 1 ? size - 1 : 1;
  for (std::uint32_t plane = 0; plane < 3; ++plane) {
    for (std::uint32_t i = 0; i < size; ++i) {
      table[plane * size + i] = static_cast<std::uint16_t>((i * std::uint64_t{65535} / last) >> plane);
    }
  }
  return table;
}

// The table in an anonymous file, read from its start by the compositor.
int TableFile(const std::vector<std::uint16_t>& table) {
  const int fd = memfd_create("kelvara-gamma", MFD_CLOEXEC);
  const auto bytes = static_cast<ssize_t>(table.size() * sizeof table[0]);
  if (fd < 0 || write(fd, table.data(), static_cast<std::size_t>(bytes)) != bytes || lseek(fd, 0, SEEK_SET) != 0) {
    std::perror("kelvara-test-gamma-holder: table file");
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// Waits for SIGTERM or SIGINT, or for the compositor to take the table
// away; the word says which.
int Hold(wl_display* display, Client& client) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int stopFd = signalfd(-1, &stops, SFD_CLOEXEC);
  pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
  int status = 1;
  while (true) {
    if (client.failed || client.heldGone) {
      Say(client.failed ? "failed" : "gone");
      break;
    }
    if (wl_display_flush(display) < 0 || poll(waits, 2, -1) < 0) {
      break;
    }
    if (waits[1].revents & POLLIN) {
      status = 0;
      break;
    }
    if ((waits[0].revents & POLLIN) && wl_display_dispatch(display) < 0) {
      std::fprintf(stderr, "kelvara-test-gamma-holder: the compositor went away\n");
      break;
    }
  }
  close(stopFd);
  return status;
}

Output* FindOutput(Client& client, const std::string& name) {
  for (const auto& output : client.outputs) {
    if (output->name == name) {
      return output.get();
    }
  }
  return nullptr;
}

int HoldOutput(wl_display* display, Client& client, const std::string& name) {
  Output* output = FindOutput(client, name);
  if (output == nullptr || !client.gammaManager) {
    Say(output == nullptr ? "missing" : "unsupported");
    return 1;
  }
  const Owned<zwlr_gamma_control_v1, zwlr_gamma_control_v1_destroy> control(
      zwlr_gamma_control_manager_v1_get_gamma_control(client.gammaManager.get(), output->output.get()));
  zwlr_gamma_control_v1_add_listener(control.get(), &kGammaListener, &client);
  wl_display_roundtrip(display);
  if (client.failed || client.gammaSize == 0) {
    Say(client.failed ? "failed" : "unanswered");
    return 1;
  }
  const int table = TableFile(KnownTable(client.gammaSize));
  if (table < 0) {
    return 1;
  }
  zwlr_gamma_control_v1_set_gamma(control.get(), table);
  close(table);
  wl_display_roundtrip(display);
  if (client.failed) {
    Say("failed");
    return 1;
  }
  Say("held");
  client.heldGlobal = output->global;
  return Hold(display, client);
}

void ListOutputs(const Client& client) {
  for (const auto& output : client.outputs) {
    std::printf("wl_output %u %s xdg-output %s %dx%d%+d%+d\n", output->version, output->name.c_str(),
                output->xdgName.c_str(), output->width, output->height, output->x, output->y);
  }
}

int Run(wl_display* display, const std::string& argument) {
  Client client;
  client.registry.reset(wl_display_get_registry(display));
  wl_registry_add_listener(client.registry.get(), &kRegistryListener, &client);
  wl_display_roundtrip(display);
  if (!client.xdgManager) {
    std::fprintf(stderr, "kelvara-test-gamma-holder: the compositor offers no xdg-output\n");
    return 1;
  }
  for (const auto& output : client.outputs) {
    output->xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(client.xdgManager.get(), output->output.get()));
    zxdg_output_v1_add_listener(output->xdgOutput.get(), &kXdgOutputListener, output.get());
  }
  wl_display_roundtrip(display);
  if (argument == "--list") {
    ListOutputs(client);
    return 0;
  }
  return HoldOutput(display, client, argument);
}

struct DisplayDeleter {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelvara-test-gamma-holder OUTPUT | --list\n");
    return 2;
  }
  const std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "kelvara-test-gamma-holder: cannot connect to the Wayland display\n");
    return 1;
  }
  return Run(display.get(), argv[1]);
}
