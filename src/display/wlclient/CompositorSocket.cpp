#include "display/wlclient/CompositorSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/posix/StopRequestPosix.h"

namespace kelvara::wlclient {

namespace {

using Clock = std::chrono::steady_clock;

std::string_view Environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// As libwayland takes it: a decimal number and nothing else, an open
// descriptor, made close-on-exec.
CompositorSocket HandedOver(std::string_view number)
{
    CompositorSocket socket;
    socket.named = true;
    socket.name = "WAYLAND_SOCKET=" + std::string(number);
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    const int flags = error == std::errc() && end == number.data() + number.size() ? fcntl(fd, F_GETFD) : -1;
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
        socket.problem = "WAYLAND_SOCKET '" + std::string(number) + "' is not an open descriptor";
        return socket;
    }
    unsetenv("WAYLAND_SOCKET");
    socket.fd = fd;
    return socket;
}

bool PathOf(std::string_view display, sockaddr_un& address, std::string& problem)
{
    std::string path(display);
    if (!display.starts_with('/')) {
        const std::string_view folder = Environment("XDG_RUNTIME_DIR");
        if (!folder.starts_with('/')) {
            problem = "XDG_RUNTIME_DIR is not set, or not an absolute path: the Wayland compositor '" + path +
                      "' cannot be found";
            return false;
        }
        path = std::string(folder) + "/" + path;
    }
    if (path.size() >= sizeof address.sun_path) {
        problem = "the socket path of the Wayland compositor '" + std::string(display) + "' is too long";
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A non-blocking connect to a listener whose queue is full fails with
// EAGAIN at once and leaves the socket as it was, to be tried again; there
// is nothing to poll for until the compositor accepts someone.
void ConnectWithin(CompositorSocket& socket, const sockaddr_un& address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        socket.problem = "cannot make a socket for the Wayland compositor '" + socket.name + "': " + std::strerror(errno);
        return;
    }
    const Clock::time_point deadline = Clock::now() + kCompositorDeadline;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            socket.fd = fd;
            return;
        }
        if (errno != EAGAIN && errno != EINTR) {
            socket.problem = "cannot connect to the Wayland compositor '" + socket.name + "': " + std::strerror(errno);
            break;
        }
        if (StopRequestPending()) {
            socket.stopped = true;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            socket.problem = "the Wayland compositor '" + socket.name +
                             "' did not take the connection within 5 seconds (it accepts no more connections)";
            break;
        }
        poll(nullptr, 0, static_cast<int>(std::min<long long>(left, kWaitSliceMilliseconds)));
    }
    close(fd);
}

}  // namespace

CompositorSocket ConnectCompositorSocket()
{
    if (const char* handed = std::getenv("WAYLAND_SOCKET"); handed != nullptr) {
        return HandedOver(handed);
    }
    const std::string_view display = Environment("WAYLAND_DISPLAY");
    if (display.empty()) {
        return {};
    }
    CompositorSocket socket;
    socket.named = true;
    socket.name = display;
    sockaddr_un address{};
    if (PathOf(display, address, socket.problem)) {
        ConnectWithin(socket, address);
    }
    return socket;
}

}  // namespace kelvara::wlclient
