#pragma once

// libwayland-client, loaded when a run first asks for a Wayland compositor
// (wlroots' or KWin): linked in, it and the libffi it brings would be loaded
// by every run, X11's too, about a sixth of a run's time. The calls of the
// library that the backends use, the core protocol's interfaces that these
// calls need (the library's own), and the protocol's requests made through
// them as the generated client code makes them (which would call the library
// by name).
#include <wayland-client-core.h>

#include <cstdint>
#include <string>

namespace kelvara::wlclient {

struct WaylandClient {
    decltype(&wl_display_connect_to_fd) display_connect_to_fd = nullptr;
    decltype(&wl_display_disconnect) display_disconnect = nullptr;
    decltype(&wl_display_get_fd) display_get_fd = nullptr;
    decltype(&wl_display_flush) display_flush = nullptr;
    decltype(&wl_display_prepare_read) display_prepare_read = nullptr;
    decltype(&wl_display_read_events) display_read_events = nullptr;
    decltype(&wl_display_cancel_read) display_cancel_read = nullptr;
    decltype(&wl_display_dispatch_pending) display_dispatch_pending = nullptr;
    decltype(&wl_proxy_marshal_flags) proxy_marshal_flags = nullptr;
    decltype(&wl_proxy_add_listener) proxy_add_listener = nullptr;
    decltype(&wl_proxy_destroy) proxy_destroy = nullptr;
    decltype(&wl_proxy_get_version) proxy_get_version = nullptr;
    const wl_interface* registry_interface = nullptr;
    const wl_interface* callback_interface = nullptr;
};

// The library's calls, loaded on the first call; null, with the loader's
// reason, when it cannot be loaded.
const WaylandClient* LoadWaylandClient(std::string& error);

// The core protocol's opcodes that the backends use (wayland.xml).
inline constexpr std::uint32_t kDisplaySync = 0;
inline constexpr std::uint32_t kDisplayGetRegistry = 1;
inline constexpr std::uint32_t kRegistryBind = 0;

// ---- requests; each proxy is passed as the wl_proxy it is

// A new object of `interface` made by request `opcode` of `proxy`, at the
// proxy's version; `args` are the request's arguments, the new id's place
// taken by a null.
template <typename... Args>
wl_proxy* MakeObject(const WaylandClient& wl, void* proxy, std::uint32_t opcode, const wl_interface& interface,
                     Args... args)
{
    auto* p = static_cast<wl_proxy*>(proxy);
    return wl.proxy_marshal_flags(p, opcode, &interface, wl.proxy_get_version(p), 0, args...);
}

// A request without a new object; `flags` WL_MARSHAL_FLAG_DESTROY for a destructor.
template <typename... Args>
void Request(const WaylandClient& wl, void* proxy, std::uint32_t opcode, std::uint32_t flags, Args... args)
{
    auto* p = static_cast<wl_proxy*>(proxy);
    wl.proxy_marshal_flags(p, opcode, nullptr, wl.proxy_get_version(p), flags, args...);
}

// wl_registry.bind, whose new id goes with its interface's name and version.
wl_proxy* Bind(const WaylandClient& wl, void* registry, std::uint32_t name, const wl_interface& interface,
               std::uint32_t version);

template <typename Listener>
void AddListener(const WaylandClient& wl, void* proxy, const Listener& listener, void* data)
{
    auto* implementation = reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener));
    wl.proxy_add_listener(static_cast<wl_proxy*>(proxy), implementation, data);
}

}  // namespace kelvara::wlclient
