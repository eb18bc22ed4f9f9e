#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::x11 {

// A stand-in X display on a free display number. It passes the bytes of each
// client that connects on to the real server of this process's DISPLAY and
// back, whole packets at a time, until the client's n-th write: a client
// writes once for each batch of requests it waits on (kelvara: the setup,
// then one batch per round trip). That write brings the fault.
class XRelay {
public:
    enum class Fault {
        None,        // passes everything
        Cut,         // closes both ends, as a server that went away
        Stall,       // passes nothing more but holds both ends open, as a server that stopped
        // Passes the write, then of the answer only its first short packet
        // whole and the beginning of the next (of a long first one, its
        // beginning): 36 bytes of a long packet, so that libxcb has a header
        // and waits for the rest, 4 of a short one. Then nothing more, both
        // ends held open, as a server that stopped halfway through a reply.
        HalfReply,
        KillServer,  // kills the real server (SIGKILL) and passes the write on
    };

    // A change to one packet on its way that keeps its length: the server's
    // setup reply, a RandR request of the client's n-th write, or the
    // server's reply to such a request. Every other packet passes as it is.
    struct Rewrite {
        enum class Of { SetupReply, RandrRequest, ReplyToRandrRequest };
        Of of;
        int minorOpcode;  // of the RandR request; unused for the setup reply
        std::function<void(std::string& packet)> change;
    };

    XRelay(Fault fault, int atWrite, pid_t serverPid = -1);
    XRelay(Rewrite rewrite, int atWrite);
    ~XRelay();
    XRelay(const XRelay&) = delete;
    XRelay& operator=(const XRelay&) = delete;

    const std::string& display() const { return display_; }
    // The writes of the last client that went on to the server.
    int writesPassed() const { return writesPassed_; }
    // When the last client's write of the fault was read, if it came.
    std::optional<std::chrono::steady_clock::time_point> faultCame() const;
    // The bytes of the server's answers that the last client was sent.
    std::size_t bytesAnswered() const { return bytesAnswered_; }
    // Whether the last client's bytes, as it wrote them, hold `text`
    // anywhere in their first MiB.
    bool clientSent(const std::string& text) const;
    // Whether the last client asked the server about the extension of that name.
    bool askedForExtension(const std::string& name) const;

private:
    void Start();
    void Serve();
    void Relay(int client, int server);
    void NoteExtensionAsked(const std::string& request);

    Fault fault_;
    int atWrite_;
    pid_t serverPid_;
    std::optional<Rewrite> rewrite_;
    int randrOpcode_ = 0;
    std::string upstream_;  // the real server's socket name
    std::string display_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<int> writesPassed_{0};
    std::atomic<std::size_t> bytesAnswered_{0};
    std::atomic<std::chrono::steady_clock::rep> faultCame_{0};  // ticks since the clock's epoch; 0: not yet
    mutable std::mutex askedMutex_;
    std::vector<std::string> extensionsAsked_;
    std::string clientBytes_;  // guarded by askedMutex_
    std::thread thread_;
};

}  // namespace kelvara::x11
