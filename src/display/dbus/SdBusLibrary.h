#pragma once

// libsystemd's sd-bus, loaded when a run first needs it (GNOME's display
// service, an install into colord): linked in, libsystemd and its six
// libraries would be loaded by every run, X11's too, and a module of our
// own that linked it would bring a second copy of the C++ runtime's parts
// it uses. The calls of the library that the tool makes.
#include <systemd/sd-bus.h>

#include <string>

namespace kelvara::bus {

struct SdBusLibrary {
    decltype(&sd_bus_open_user) open_user = nullptr;
    decltype(&sd_bus_open_system) open_system = nullptr;
    decltype(&sd_bus_close_unref) close_unref = nullptr;
    decltype(&sd_bus_get_fd) get_fd = nullptr;
    decltype(&sd_bus_process) process = nullptr;
    decltype(&sd_bus_wait) wait = nullptr;
    decltype(&sd_bus_send) send = nullptr;
    decltype(&sd_bus_call) call = nullptr;
    decltype(&sd_bus_call_async) call_async = nullptr;
    decltype(&sd_bus_add_match_async) add_match_async = nullptr;
    decltype(&sd_bus_match_signal_async) match_signal_async = nullptr;
    decltype(&sd_bus_slot_unref) slot_unref = nullptr;
    decltype(&sd_bus_error_free) error_free = nullptr;
    decltype(&sd_bus_error_is_set) error_is_set = nullptr;
    decltype(&sd_bus_message_new_method_call) message_new_method_call = nullptr;
    decltype(&sd_bus_message_ref) message_ref = nullptr;
    decltype(&sd_bus_message_unref) message_unref = nullptr;
    decltype(&sd_bus_message_set_auto_start) message_set_auto_start = nullptr;
    decltype(&sd_bus_message_set_expect_reply) message_set_expect_reply = nullptr;
    decltype(&sd_bus_message_get_error) message_get_error = nullptr;
    decltype(&sd_bus_message_get_path) message_get_path = nullptr;
    decltype(&sd_bus_message_get_signature) message_get_signature = nullptr;
    decltype(&sd_bus_message_has_signature) message_has_signature = nullptr;
    decltype(&sd_bus_message_append) message_append = nullptr;
    decltype(&sd_bus_message_append_array) message_append_array = nullptr;
    decltype(&sd_bus_message_read) message_read = nullptr;
    decltype(&sd_bus_message_read_array) message_read_array = nullptr;
    decltype(&sd_bus_message_skip) message_skip = nullptr;
    decltype(&sd_bus_message_enter_container) message_enter_container = nullptr;
    decltype(&sd_bus_message_exit_container) message_exit_container = nullptr;
};

// The library's calls, loaded at the first ask and kept for the run; null,
// with the loader's reason, when it cannot be loaded.
const SdBusLibrary* LoadSdBus(std::string& error);

// The calls once LoadSdBus has answered them: every sd-bus object the tool
// holds was made through them.
const SdBusLibrary& SdBus();

}  // namespace kelvara::bus
