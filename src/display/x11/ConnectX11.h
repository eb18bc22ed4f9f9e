#pragma once

// Opening the X connection within a deadline, and writing to it without
// the risk of SIGPIPE.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>

namespace kelvara::x11 {

// While this lives, SIGPIPE is held: a write to a server that has gone raises
// it, and its default ends the process. One raised meanwhile is taken back.
class SigpipeHeld {
public:
    SigpipeHeld();
    ~SigpipeHeld();
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t previousMask_;
};

struct Connected {
    enum class Outcome { Connected, Failed, NoAnswer, Stopped };
    Outcome outcome = Outcome::Failed;
    xcb_connection_t* connection = nullptr;  // only when connected
    int screen = 0;                          // the screen that DISPLAY names
};

// xcb_connect to the display of DISPLAY, given up at `deadline`.
Connected ConnectBefore(std::chrono::steady_clock::time_point deadline);

}  // namespace kelvara::x11
