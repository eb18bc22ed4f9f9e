/* The least a gamma loader for GNOME can do over mutter's DisplayConfig, the
 * benchmark's baseline there, with blocking sd-bus calls. "monitors":
 * GetResources, GetCurrentState, and GetCrtcGamma of each output with a
 * CRTC for its table's size; prints each monitor's connector and size.
 * "write FILE": GetResources, then GetCrtcGamma of the primary's CRTC; writes
 * the three planes. "set": GetResources, GetCrtcGamma for the size,
 * SetCrtcGamma with a linear table, GetCrtcGamma to read it back; prints
 * "held" and holds it until a signal ends the process. */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#define SERVICE "org.gnome.Mutter.DisplayConfig"
#define PATH "/org/gnome/Mutter/DisplayConfig"
#define MAX_OUTPUTS 16

static sd_bus* bus;
static uint32_t serial;
static int32_t crtcOf[MAX_OUTPUTS];
static int primaryOf[MAX_OUTPUTS];
static char names[MAX_OUTPUTS][64];
static int outputCount;

static void fail(const char* what)
{
    fprintf(stderr, "minimal-gnome-client: %s failed\n", what);
    exit(1);
}

static sd_bus_message* call(const char* method, const char* types, uint32_t crtc)
{
    sd_bus_message* reply = NULL;
    int r = types ? sd_bus_call_method(bus, SERVICE, PATH, SERVICE, method, NULL, &reply, types, serial, crtc)
                  : sd_bus_call_method(bus, SERVICE, PATH, SERVICE, method, NULL, &reply, "");
    if (r < 0) {
        fail(method);
    }
    return reply;
}

static void getResources(void)
{
    sd_bus_message* m = call("GetResources", NULL, 0);
    sd_bus_message_read(m, "u", &serial);
    sd_bus_message_skip(m, "a(uxiiiiiuaua{sv})");
    sd_bus_message_enter_container(m, 'a', "(uxiausauaua{sv})");
    while (outputCount < MAX_OUTPUTS && sd_bus_message_enter_container(m, 'r', "uxiausauaua{sv}") > 0) {
        const char* name = NULL;
        sd_bus_message_skip(m, "ux");
        sd_bus_message_read(m, "i", &crtcOf[outputCount]);
        sd_bus_message_skip(m, "au");
        sd_bus_message_read(m, "s", &name);
        sd_bus_message_skip(m, "auau");
        sd_bus_message_enter_container(m, 'a', "{sv}");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = NULL;
            sd_bus_message_read(m, "s", &key);
            if (strcmp(key, "primary") == 0) {
                sd_bus_message_read(m, "v", "b", &primaryOf[outputCount]);
            } else {
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
        snprintf(names[outputCount++], sizeof names[0], "%s", name);
    }
    sd_bus_message_unref(m);
}

/* The table's three planes, n entries each, into `table` (3 * 65536 at most). */
static size_t getGamma(uint32_t crtc, uint16_t* table)
{
    sd_bus_message* m = call("GetCrtcGamma", "uu", crtc);
    size_t size = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const void* values = NULL;
        size_t bytes = 0;
        sd_bus_message_read_array(m, 'q', &values, &bytes);
        size = bytes / 2 > 65536 ? 65536 : bytes / 2;
        if (table) {
            memcpy(table + plane * size, values, size * 2);
        }
    }
    sd_bus_message_unref(m);
    return size;
}

static int primary(void)
{
    for (int i = 0; i < outputCount; ++i) {
        if (primaryOf[i] && crtcOf[i] >= 0) {
            return i;
        }
    }
    fail("the primary");
    return -1;
}

static void noSignal(int s) { (void)s; }

int main(int argc, char** argv)
{
    static uint16_t table[3 * 65536];
    if (argc < 2 || sd_bus_open_user(&bus) < 0) {
        fail("the session bus");
    }
    getResources();
    if (strcmp(argv[1], "monitors") == 0) {
        sd_bus_message* state = call("GetCurrentState", NULL, 0);
        sd_bus_message_unref(state);
        for (int i = 0; i < outputCount; ++i) {
            printf("%s gamma %zu\n", names[i], crtcOf[i] >= 0 ? getGamma((uint32_t)crtcOf[i], NULL) : 0);
        }
    } else if (strcmp(argv[1], "write") == 0 && argc == 3) {
        const size_t size = getGamma((uint32_t)crtcOf[primary()], table);
        FILE* file = fopen(argv[2], "wb");
        if (!file || fwrite(table, 2, 3 * size, file) != 3 * size || fclose(file) != 0) {
            fail("the file");
        }
    } else if (strcmp(argv[1], "set") == 0) {
        const uint32_t crtc = (uint32_t)crtcOf[primary()];
        const size_t size = getGamma(crtc, NULL);
        for (size_t i = 0; i < size; ++i) {
            table[i] = (uint16_t)(i * 65535 / (size - 1));
        }
        sd_bus_message* set = NULL;
        sd_bus_message* reply = NULL;
        sd_bus_message_new_method_call(bus, &set, SERVICE, PATH, SERVICE, "SetCrtcGamma");
        sd_bus_message_append(set, "uu", serial, crtc);
        for (int plane = 0; plane < 3; ++plane) {
            sd_bus_message_append_array(set, 'q', table, size * 2);
        }
        if (sd_bus_call(bus, set, 0, NULL, &reply) < 0) {
            fail("SetCrtcGamma");
        }
        getGamma(crtc, table);
        printf("held\n");
        fflush(stdout);
        signal(SIGTERM, noSignal);
        pause();
    } else {
        fail("the command");
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
