#pragma once

// The run's one connection to the Wayland compositor that WAYLAND_SOCKET or
// WAYLAND_DISPLAY names, and the globals the gamma calls need: the outputs, described by
// wl_output and xdg-output, and wlroots' gamma-control manager. Every round
// trip, and the connect itself, ends at a deadline, 5 s after it began, and
// at once on a stop request; a compositor that does not answer by then, or a connection that
// breaks or is stopped, ends the connection's use for the rest of the run.
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/NarrowText.h"
#include "wlr-gamma-control-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace kelvara::wayland {

struct Output {
    std::uint32_t global = 0;  // the registry's name of its wl_output
    wl_output* output = nullptr;
    std::uint32_t outputVersion = 0;
    zxdg_output_v1* xdgOutput = nullptr;
    NarrowText name;
    // Where it lies on the desktop: xdg-output's logical rectangle, or
    // without it wl_output's position and current mode.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool logical = false;  // xdg-output has given the rectangle
};

// A hold on one output's gamma table. `gammaSize` stays -1 until the
// compositor answers; `failed` is final.
struct GammaControl {
    zwlr_gamma_control_v1* proxy = nullptr;
    std::uint32_t global = 0;  // of the output
    int gammaSize = -1;
    bool failed = false;

    GammaControl() = default;
    GammaControl(const GammaControl&) = delete;
    GammaControl& operator=(const GammaControl&) = delete;
    ~GammaControl();
};

// Connects, loads libwayland-client and reads the globals. False, with the
// reason, when the compositor named cannot be reached or offers no gamma
// control; with no reason when none is named.
bool Connect(std::string& reason);

// The outputs as the compositor last described them, in its order.
const std::vector<std::unique_ptr<Output>>& Outputs();
// The name by which a run asks for an output again: its own, or for the
// second and later output of one name in the compositor's order (a
// compositor should not repeat names; one whose xdg-output names are its
// connectors' may), that name, a NUL and its place among them from 2. No
// string of the protocol holds a NUL, so no output's own name is such a name.
inline constexpr char kPlaceSeparator = '\0';
NarrowText DeviceName(const Output& output);
// The output that has that name now; null when none has.
const Output* OutputOfDevice(const NarrowText& deviceName);
bool OutputThere(std::uint32_t global);

// Asks for a control of `output`'s gamma; its answer comes with the next round trip.
std::unique_ptr<GammaControl> AskGammaControl(const Output& output);

// Hands `fd`, the table, to the compositor; its answer comes with the next round trip.
void SetGamma(const GammaControl& control, int fd);

// Sends everything asked for and waits until the compositor has handled it,
// its events taken in; false when the connection cannot be used (the run's
// one line about it printed).
bool Roundtrip();

// Takes in what has come without waiting; false once the connection broke.
bool DispatchEvents();

int Descriptor();

// "kelvara: " and the problem on standard error, once a run.
void ReportCompositor(const std::string& problem);
std::string CompositorName();

}  // namespace kelvara::wayland
