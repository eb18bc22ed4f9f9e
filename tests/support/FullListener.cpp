#include "support/FullListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelvara::support {

namespace {

sockaddr_un AddressOf(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

}  // namespace

FullListener::FullListener(const std::filesystem::path& path)
{
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 0) != 0) {
        throw std::runtime_error("cannot listen on " + path.string());
    }
    for (int tries = 0; tries < 1000; ++tries) {
        const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            waiting_.push_back(waiting);
            continue;
        }
        const int error = errno;
        close(waiting);
        if (error == EAGAIN) {
            return;
        }
        break;
    }
    throw std::runtime_error("the queue of " + path.string() + " does not fill");
}

FullListener::~FullListener()
{
    for (const int fd : waiting_) {
        close(fd);
    }
    close(listener_);
}

}  // namespace kelvara::support
