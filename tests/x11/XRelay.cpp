#include "x11/XRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

namespace kelvara::x11 {

namespace {

// X servers on Linux listen on the abstract socket "/tmp/.X11-unix/X<n>",
// which libxcb tries first.
sockaddr_un AbstractAddress(const std::string& name, socklen_t& length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

std::string SocketName(int displayNumber) { return "/tmp/.X11-unix/X" + std::to_string(displayNumber); }

int DisplayNumberOf(const std::string& display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        throw std::runtime_error("not a local X display: " + display);
    }
    return std::atoi(display.c_str() + colon + 1);
}

int ConnectTo(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name, length);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

bool SendAll(int fd, const char* bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t sent = send(fd, bytes, static_cast<std::size_t>(count), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        count -= sent;
    }
    return true;
}

// Little-endian fields, as libxcb writes them on this machine.
std::uint32_t Field16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]) | std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 8;
}

std::uint32_t Field32(std::string_view bytes, std::size_t at) { return Field16(bytes, at) | Field16(bytes, at + 2) << 16; }

std::size_t Padded(std::size_t length) { return (length + 3) / 4 * 4; }

// The length of the packet that `bytes` begin with, once its header is there.
// The client opens with its setup request (12 bytes and the padded
// authorization name and data), then sends requests (a length in 4-byte
// units at byte 2, or with BIG-REQUESTS 0 there and the length at byte 4).
std::optional<std::size_t> RequestLength(std::string_view bytes, bool setup)
{
    if (setup) {
        return bytes.size() < 12 ? std::nullopt
                                 : std::optional<std::size_t>(12 + Padded(Field16(bytes, 6)) + Padded(Field16(bytes, 8)));
    }
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    if (Field16(bytes, 2) != 0) {
        return std::size_t{Field16(bytes, 2)} * 4;
    }
    return bytes.size() < 8 ? std::nullopt : std::optional<std::size_t>(std::size_t{Field32(bytes, 4)} * 4);
}

// The server opens with its setup reply (8 bytes and a length in 4-byte units
// at byte 6), then sends packets of 32 bytes; replies (type 1) and generic
// events (35) are longer by a length in 4-byte units at byte 4.
std::optional<std::size_t> ServerPacketLength(std::string_view bytes, bool setup)
{
    if (setup) {
        return bytes.size() < 8 ? std::nullopt : std::optional<std::size_t>(8 + std::size_t{Field16(bytes, 6)} * 4);
    }
    if (bytes.size() < 32) {
        return std::nullopt;
    }
    const int type = static_cast<std::uint8_t>(bytes[0]) & 0x7f;
    return 32 + (type == 1 || type == 35 ? std::size_t{Field32(bytes, 4)} * 4 : 0);
}

// Cuts a stream into whole packets as its bytes come.
class Packets {
public:
    using LengthOf = std::optional<std::size_t> (*)(std::string_view bytes, bool setup);
    explicit Packets(LengthOf lengthOf) : lengthOf_(lengthOf) {}

    void Add(const char* bytes, ssize_t count) { pending_.append(bytes, static_cast<std::size_t>(count)); }

    // The next whole packet, if it is there; the first is the setup's.
    std::optional<std::string> Next()
    {
        const std::optional<std::size_t> length = lengthOf_(pending_, setup_);
        if (!length || pending_.size() < *length) {
            return std::nullopt;
        }
        std::string packet = pending_.substr(0, *length);
        pending_.erase(0, *length);
        setup_ = false;
        return packet;
    }

private:
    LengthOf lengthOf_;
    std::string pending_;
    bool setup_ = true;
};

constexpr std::uint8_t kQueryExtension = 98;

// The request that a reply answers.
struct Asked {
    int major = 0;
    int minor = 0;
    int write = 0;
};

int RandrOpcodeOf(const char* display)
{
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const xcb_query_extension_reply_t* randr =
        xcb_connection_has_error(connection) == 0 ? xcb_get_extension_data(connection, &xcb_randr_id) : nullptr;
    const int opcode = randr != nullptr && randr->present != 0 ? randr->major_opcode : 0;
    xcb_disconnect(connection);
    if (opcode == 0) {
        throw std::runtime_error("the relay's server has no RandR");
    }
    return opcode;
}

}  // namespace

XRelay::XRelay(Fault fault, int atWrite, pid_t serverPid) : fault_(fault), atWrite_(atWrite), serverPid_(serverPid)
{
    Start();
}

XRelay::XRelay(Rewrite rewrite, int atWrite) : fault_(Fault::None), atWrite_(atWrite), serverPid_(-1)
{
    randrOpcode_ = RandrOpcodeOf(std::getenv("DISPLAY"));
    rewrite_ = std::move(rewrite);
    Start();
}

void XRelay::Start()
{
    const char* own = std::getenv("DISPLAY");
    if (own == nullptr) {
        throw std::runtime_error("the relay needs DISPLAY");
    }
    upstream_ = SocketName(DisplayNumberOf(own));
    for (int number = 600; number < 1000 && display_.empty(); ++number) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un address = AbstractAddress(SocketName(number), length);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0) {
            listener_ = fd;
            display_ = ":" + std::to_string(number);
        } else if (fd >= 0) {
            close(fd);
        }
    }
    if (display_.empty() || pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a relay display");
    }
    thread_ = std::thread([this] { Serve(); });
}

XRelay::~XRelay()
{
    const char stop = 0;
    (void)!write(stopPipe_[1], &stop, 1);
    thread_.join();
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

std::optional<std::chrono::steady_clock::time_point> XRelay::faultCame() const
{
    const auto ticks = faultCame_.load();
    if (ticks == 0) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

bool XRelay::askedForExtension(const std::string& name) const
{
    const std::lock_guard lock(askedMutex_);
    return std::find(extensionsAsked_.begin(), extensionsAsked_.end(), name) != extensionsAsked_.end();
}

bool XRelay::clientSent(const std::string& text) const
{
    const std::lock_guard lock(askedMutex_);
    return clientBytes_.find(text) != std::string::npos;
}

void XRelay::NoteExtensionAsked(const std::string& request)
{
    if (request.size() >= 8 && static_cast<std::uint8_t>(request[0]) == kQueryExtension) {
        const std::lock_guard lock(askedMutex_);
        extensionsAsked_.push_back(request.substr(8, Field16(request, 4)));
    }
}

void XRelay::Serve()
{
    for (;;) {
        pollfd waits[] = {{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 || waits[0].revents != 0) {
            return;
        }
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const int server = ConnectTo(upstream_);
        if (server >= 0) {
            Relay(client, server);
            close(server);
        }
        close(client);
    }
}

void XRelay::Relay(int client, int server)
{
    writesPassed_ = 0;
    bytesAnswered_ = 0;
    faultCame_ = 0;
    {
        const std::lock_guard lock(askedMutex_);
        extensionsAsked_.clear();
        clientBytes_.clear();
    }
    int writes = 0;
    bool passing = true;
    bool cutting = false;   // the answer to the write of a HalfReply
    int answerPackets = 0;  // since that write
    Packets requests(RequestLength);
    Packets answers(ServerPacketLength);
    bool setupRequest = true;
    bool setupReply = true;
    std::uint16_t sequence = 0;
    std::map<std::uint16_t, Asked> asked;
    const auto rewriting = [&](Rewrite::Of of) { return rewrite_ && rewrite_->of == of; };
    char buffer[65536];
    for (;;) {
        pollfd waits[] = {{stopPipe_[0], POLLIN, 0}, {client, POLLIN, 0}, {server, static_cast<short>(passing ? POLLIN : 0), 0}};
        if (poll(waits, 3, -1) < 0 || waits[0].revents != 0) {
            return;
        }
        if (waits[1].revents != 0) {
            const ssize_t count = read(client, buffer, sizeof buffer);
            if (count <= 0) {
                return;
            }
            {
                constexpr std::size_t kKept = 1024 * 1024;
                const std::lock_guard lock(askedMutex_);
                const std::size_t room = kKept - std::min(kKept, clientBytes_.size());
                clientBytes_.append(buffer, std::min(static_cast<std::size_t>(count), room));
            }
            if (passing && ++writes == atWrite_ && fault_ != Fault::None) {
                faultCame_ = std::chrono::steady_clock::now().time_since_epoch().count();
                switch (fault_) {
                case Fault::Cut:
                    return;
                case Fault::Stall:
                    passing = false;
                    continue;
                case Fault::HalfReply:
                    cutting = true;
                    answerPackets = 0;
                    break;
                case Fault::KillServer:
                    kill(serverPid_, SIGKILL);
                    break;
                case Fault::None:
                    break;
                }
            }
            if (passing) {
                requests.Add(buffer, count);
                std::string whole;
                while (std::optional<std::string> request = requests.Next()) {
                    if (!setupRequest) {
                        asked[++sequence] = {static_cast<std::uint8_t>((*request)[0]),
                                             static_cast<std::uint8_t>((*request)[1]), writes};
                        NoteExtensionAsked(*request);
                        if (rewriting(Rewrite::Of::RandrRequest) && writes == atWrite_ &&
                            asked[sequence].major == randrOpcode_ && asked[sequence].minor == rewrite_->minorOpcode) {
                            rewrite_->change(*request);
                        }
                    }
                    setupRequest = false;
                    whole += *request;
                }
                if (!SendAll(server, whole.data(), static_cast<ssize_t>(whole.size()))) {
                    return;
                }
                ++writesPassed_;
            }
        }
        if (passing && waits[2].revents != 0) {
            const ssize_t count = read(server, buffer, sizeof buffer);
            if (count <= 0) {
                return;
            }
            answers.Add(buffer, count);
            std::string whole;
            while (passing) {
                std::optional<std::string> packet = answers.Next();
                if (!packet) {
                    break;
                }
                const Asked& answered = asked[static_cast<std::uint16_t>(Field16(*packet, 2))];
                if (setupReply ? rewriting(Rewrite::Of::SetupReply)
                               : rewriting(Rewrite::Of::ReplyToRandrRequest) && (*packet)[0] == 1 &&
                                     answered.write == atWrite_ && answered.major == randrOpcode_ &&
                                     answered.minor == rewrite_->minorOpcode) {
                    rewrite_->change(*packet);
                }
                const bool longPacket = packet->size() > 32;
                setupReply = false;
                if (cutting && (longPacket || answerPackets > 0)) {
                    packet->resize(longPacket ? 36 : 4);
                    passing = false;
                }
                ++answerPackets;
                whole += *packet;
            }
            if (!SendAll(client, whole.data(), static_cast<ssize_t>(whole.size()))) {
                return;
            }
            bytesAnswered_ += whole.size();
        }
    }
}

}  // namespace kelvara::x11
