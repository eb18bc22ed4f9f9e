/* The profile line's lookup done with sd-bus, the measure of the tool's
 * hand-written connection: "lookup OUTPUT" connects to the system bus and
 * asks colord (auto-start off) FindDeviceByProperty, the device's Profiles
 * and the first profile's Filename, and prints it or "(null)"; "none" loads
 * libsystemd and ends, the floor of such a program. */
#include <stdio.h>
#include <string.h>
#include <systemd/sd-bus.h>

#define COLORD "org.freedesktop.ColorManager"

static sd_bus_message* ask(sd_bus* bus, const char* path, const char* interface, const char* member, const char* a,
                           const char* b)
{
    sd_bus_message* call = NULL;
    sd_bus_message* reply = NULL;
    if (sd_bus_message_new_method_call(bus, &call, COLORD, path, interface, member) < 0 ||
        sd_bus_message_set_auto_start(call, 0) < 0 || sd_bus_message_append(call, "ss", a, b) < 0 ||
        sd_bus_call(bus, call, 500000, NULL, &reply) < 0) {
        reply = NULL;
    }
    sd_bus_message_unref(call);
    return reply;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "none") == 0) {
        sd_bus_default_flush_close(); /* a call into libsystemd, so that it is loaded and bound */
        return 0;
    }
    sd_bus* bus = NULL;
    const char* file = NULL;
    sd_bus_message* device = NULL;
    sd_bus_message* profiles = NULL;
    sd_bus_message* name = NULL;
    const char* path = NULL;
    if (argc == 3 && sd_bus_open_system(&bus) >= 0 &&
        (device = ask(bus, "/org/freedesktop/ColorManager", COLORD, "FindDeviceByProperty", "XRANDR_name", argv[2])) &&
        sd_bus_message_read(device, "o", &path) > 0 &&
        (profiles = ask(bus, path, "org.freedesktop.DBus.Properties", "Get", COLORD ".Device", "Profiles")) &&
        sd_bus_message_enter_container(profiles, 'v', "ao") > 0 && sd_bus_message_enter_container(profiles, 'a', "o") > 0 &&
        sd_bus_message_read(profiles, "o", &path) > 0 &&
        (name = ask(bus, path, "org.freedesktop.DBus.Properties", "Get", COLORD ".Profile", "Filename"))) {
        sd_bus_message_read(name, "v", "s", &file);
    }
    printf("Current profile: %s \n", file ? file : "(null)");
    sd_bus_message_unref(name);
    sd_bus_message_unref(profiles);
    sd_bus_message_unref(device);
    sd_bus_close_unref(bus);
    return 0;
}
