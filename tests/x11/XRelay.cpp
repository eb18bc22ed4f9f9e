#include "x11/XRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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

}  // namespace

XRelay::XRelay(Fault fault, int atWrite, pid_t serverPid) : fault_(fault), atWrite_(atWrite), serverPid_(serverPid)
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
    int writes = 0;
    bool passing = true;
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
            if (passing && fault_ != Fault::None && ++writes == atWrite_) {
                switch (fault_) {
                case Fault::Cut:
                    return;
                case Fault::Stall:
                    passing = false;
                    continue;
                case Fault::KillServer:
                    kill(serverPid_, SIGKILL);
                    break;
                case Fault::None:
                    break;
                }
            }
            if (passing) {
                if (!SendAll(server, buffer, count)) {
                    return;
                }
                ++writesPassed_;
            }
        }
        if (passing && waits[2].revents != 0) {
            const ssize_t count = read(server, buffer, sizeof buffer);
            if (count <= 0 || !SendAll(client, buffer, count)) {
                return;
            }
        }
    }
}

}  // namespace kelvara::x11
