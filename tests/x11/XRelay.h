#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace kelvara::x11 {

// A stand-in X display on a free display number. It passes the bytes of each
// client that connects on to the real server of this process's DISPLAY and
// back, until the client's n-th write: a client writes once for each batch of
// requests it waits on (kelvara: the setup, then one batch per round trip).
// That write brings the fault.
class XRelay {
public:
    enum class Fault {
        None,        // passes everything
        Cut,         // closes both ends, as a server that went away
        Stall,       // passes nothing more but holds both ends open, as a server that stopped
        KillServer,  // kills the real server (SIGKILL) and passes the write on
    };

    XRelay(Fault fault, int atWrite, pid_t serverPid = -1);
    ~XRelay();
    XRelay(const XRelay&) = delete;
    XRelay& operator=(const XRelay&) = delete;

    const std::string& display() const { return display_; }
    // The writes of the last client that went on to the server.
    int writesPassed() const { return writesPassed_; }

private:
    void Serve();
    void Relay(int client, int server);

    Fault fault_;
    int atWrite_;
    pid_t serverPid_;
    std::string upstream_;  // the real server's socket name
    std::string display_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<int> writesPassed_{0};
    std::thread thread_;
};

}  // namespace kelvara::x11
