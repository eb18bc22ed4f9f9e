#include "display/posix/SessionDesktop.h"

#include <cstdlib>

namespace kelvara {

bool InDesktopSession(std::string_view desktop)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (wayland == nullptr || *wayland == '\0' || desktops == nullptr) {
        return false;
    }
    // A list such as "ubuntu:GNOME".
    std::string_view rest = desktops;
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        if (rest.substr(0, end) == desktop) {
            return true;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return false;
}

}  // namespace kelvara
