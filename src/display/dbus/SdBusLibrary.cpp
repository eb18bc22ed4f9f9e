#include "display/dbus/SdBusLibrary.h"

#include "display/posix/RuntimeLibrary.h"

namespace kelvara::bus {

namespace {

// The calls of the library, which is loaded bound lazily as the loader binds
// a library linked in (libsystemd itself asks to be bound at once; the
// libraries it brings do not).
bool BindSdBus(void* library, SdBusLibrary& c)
{
    return Resolve(library, c.open_user, "sd_bus_open_user") &&
           Resolve(library, c.open_system, "sd_bus_open_system") &&
           Resolve(library, c.close_unref, "sd_bus_close_unref") &&
           Resolve(library, c.get_fd, "sd_bus_get_fd") && Resolve(library, c.process, "sd_bus_process") &&
           Resolve(library, c.wait, "sd_bus_wait") && Resolve(library, c.send, "sd_bus_send") &&
           Resolve(library, c.call, "sd_bus_call") && Resolve(library, c.call_async, "sd_bus_call_async") &&
           Resolve(library, c.add_match_async, "sd_bus_add_match_async") &&
           Resolve(library, c.match_signal_async, "sd_bus_match_signal_async") &&
           Resolve(library, c.slot_unref, "sd_bus_slot_unref") &&
           Resolve(library, c.error_free, "sd_bus_error_free") &&
           Resolve(library, c.error_is_set, "sd_bus_error_is_set") &&
           Resolve(library, c.message_new_method_call, "sd_bus_message_new_method_call") &&
           Resolve(library, c.message_ref, "sd_bus_message_ref") &&
           Resolve(library, c.message_unref, "sd_bus_message_unref") &&
           Resolve(library, c.message_set_auto_start, "sd_bus_message_set_auto_start") &&
           Resolve(library, c.message_set_expect_reply, "sd_bus_message_set_expect_reply") &&
           Resolve(library, c.message_get_error, "sd_bus_message_get_error") &&
           Resolve(library, c.message_get_path, "sd_bus_message_get_path") &&
           Resolve(library, c.message_get_signature, "sd_bus_message_get_signature") &&
           Resolve(library, c.message_has_signature, "sd_bus_message_has_signature") &&
           Resolve(library, c.message_append, "sd_bus_message_append") &&
           Resolve(library, c.message_append_array, "sd_bus_message_append_array") &&
           Resolve(library, c.message_read, "sd_bus_message_read") &&
           Resolve(library, c.message_read_array, "sd_bus_message_read_array") &&
           Resolve(library, c.message_skip, "sd_bus_message_skip") &&
           Resolve(library, c.message_enter_container, "sd_bus_message_enter_container") &&
           Resolve(library, c.message_exit_container, "sd_bus_message_exit_container");
}

const LoadedLibrary<SdBusLibrary>& TheLibrary()
{
    static const LoadedLibrary<SdBusLibrary> loaded("libsystemd.so.0", "libsystemd 237", BindSdBus);
    return loaded;
}

}  // namespace

const SdBusLibrary* LoadSdBus(std::string& error)
{
    const LoadedLibrary<SdBusLibrary>& loaded = TheLibrary();
    error = loaded.error;
    return loaded.usable ? &loaded.calls : nullptr;
}

const SdBusLibrary& SdBus() { return TheLibrary().calls; }

}  // namespace kelvara::bus
