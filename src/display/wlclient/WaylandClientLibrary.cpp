#include "display/wlclient/WaylandClientLibrary.h"

#include "display/posix/RuntimeLibrary.h"

namespace kelvara::wlclient {

namespace {

// The calls of the library, which is loaded bound lazily as the loader binds
// a library linked in: of its hundred-odd calls into libc and libffi a run
// makes a third, and binding all at once costs a run about 0.01 ms.
bool BindWaylandClient(void* library, WaylandClient& c)
{
    return Resolve(library, c.display_connect_to_fd, "wl_display_connect_to_fd") &&
           Resolve(library, c.display_disconnect, "wl_display_disconnect") &&
           Resolve(library, c.display_get_fd, "wl_display_get_fd") &&
           Resolve(library, c.display_flush, "wl_display_flush") &&
           Resolve(library, c.display_prepare_read, "wl_display_prepare_read") &&
           Resolve(library, c.display_read_events, "wl_display_read_events") &&
           Resolve(library, c.display_cancel_read, "wl_display_cancel_read") &&
           Resolve(library, c.display_dispatch_pending, "wl_display_dispatch_pending") &&
           Resolve(library, c.proxy_marshal_flags, "wl_proxy_marshal_flags") &&
           Resolve(library, c.proxy_add_listener, "wl_proxy_add_listener") &&
           Resolve(library, c.proxy_destroy, "wl_proxy_destroy") &&
           Resolve(library, c.proxy_get_version, "wl_proxy_get_version") &&
           Resolve(library, c.registry_interface, "wl_registry_interface") &&
           Resolve(library, c.callback_interface, "wl_callback_interface");
}

}  // namespace

const WaylandClient* LoadWaylandClient(std::string& error)
{
    static const LoadedLibrary<WaylandClient> loaded("libwayland-client.so.0", "libwayland-client 1.20",
                                                     BindWaylandClient);
    error = loaded.error;
    return loaded.usable ? &loaded.calls : nullptr;
}

wl_proxy* Bind(const WaylandClient& wl, void* registry, std::uint32_t name, const wl_interface& interface,
               std::uint32_t version)
{
    return wl.proxy_marshal_flags(static_cast<wl_proxy*>(registry), kRegistryBind, &interface, version, 0, name,
                                  interface.name, version, nullptr);
}

}  // namespace kelvara::wlclient
