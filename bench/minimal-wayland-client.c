/* The least a gamma loader for wlroots compositors can do, the benchmark's
 * baseline on Wayland. With "list": connect, bind the outputs and
 * xdg-output, one round trip for the globals and one for what the outputs
 * say, print each output's name. With "set NAME FILE": read FILE's 1536
 * bytes, bind that output and the gamma-control manager, take its control,
 * wait for its size (256), hand FILE's table over in a memfd, one round
 * trip, print the table's 256 rows as kelvara /SET does, then "held", and
 * hold it until a signal ends the process. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-gamma-control-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#define MAX_OUTPUTS 16

struct output {
    struct wl_output* output;
    struct zxdg_output_v1* xdg;
    char name[64];
};

static struct output outputs[MAX_OUTPUTS];
static int outputCount;
static struct zxdg_output_manager_v1* xdgManager;
static struct zwlr_gamma_control_manager_v1* gammaManager;
static uint32_t gammaSize;
static int failed;

enum { kEntries = 256, kDumpBytes = 3 * kEntries * 2 };
static uint16_t filePlanes[3][kEntries];

static int readDump(const char* file)
{
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const ssize_t got = read(fd, filePlanes, kDumpBytes);
    close(fd);
    return got == kDumpBytes;
}

static void xdgPosition(void* d, struct zxdg_output_v1* o, int32_t x, int32_t y) { (void)d, (void)o, (void)x, (void)y; }
static void xdgSize(void* d, struct zxdg_output_v1* o, int32_t w, int32_t h) { (void)d, (void)o, (void)w, (void)h; }
static void xdgDone(void* d, struct zxdg_output_v1* o) { (void)d, (void)o; }
static void xdgName(void* d, struct zxdg_output_v1* o, const char* name)
{
    (void)o;
    snprintf(((struct output*)d)->name, sizeof ((struct output*)d)->name, "%s", name);
}
static void xdgDescription(void* d, struct zxdg_output_v1* o, const char* s) { (void)d, (void)o, (void)s; }
static const struct zxdg_output_v1_listener xdgListener = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

static void global(void* d, struct wl_registry* r, uint32_t name, const char* interface, uint32_t version)
{
    (void)d, (void)version;
    if (strcmp(interface, wl_output_interface.name) == 0 && outputCount < MAX_OUTPUTS) {
        outputs[outputCount++].output = wl_registry_bind(r, name, &wl_output_interface, 3);
    } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        xdgManager = wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, 2);
    } else if (strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0) {
        gammaManager = wl_registry_bind(r, name, &zwlr_gamma_control_manager_v1_interface, 1);
    }
}
static void globalRemove(void* d, struct wl_registry* r, uint32_t name) { (void)d, (void)r, (void)name; }
static const struct wl_registry_listener registryListener = {global, globalRemove};

static void size(void* d, struct zwlr_gamma_control_v1* c, uint32_t s) { (void)d, (void)c, gammaSize = s; }
static void fail(void* d, struct zwlr_gamma_control_v1* c) { (void)d, (void)c, failed = 1; }
static const struct zwlr_gamma_control_v1_listener gammaListener = {size, fail};

static int setGamma(struct wl_display* display, struct wl_output* output)
{
    struct zwlr_gamma_control_v1* control = zwlr_gamma_control_manager_v1_get_gamma_control(gammaManager, output);
    zwlr_gamma_control_v1_add_listener(control, &gammaListener, NULL);
    wl_display_roundtrip(display);
    if (failed || gammaSize != kEntries) {
        return 1;
    }
    const int fd = memfd_create("minimal-gamma", MFD_CLOEXEC);
    if (fd < 0 || write(fd, filePlanes, kDumpBytes) != kDumpBytes || lseek(fd, 0, SEEK_SET) != 0) {
        return 1;
    }
    zwlr_gamma_control_v1_set_gamma(control, fd);
    close(fd);
    wl_display_roundtrip(display);
    if (failed) {
        return 1;
    }
    for (int i = 0; i < kEntries; ++i) {
        printf("%d: %u - %u - %u \r\n", i, filePlanes[0][i], filePlanes[1][i], filePlanes[2][i]);
    }
    printf("held\n");
    fflush(stdout);
    pause();
    return 0;
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL || argc < 2) {
        fprintf(stderr, "minimal-wayland-client: no compositor, or no command (list, set NAME FILE)\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, NULL);
    wl_display_roundtrip(display);
    for (int i = 0; i < outputCount && xdgManager != NULL; ++i) {
        outputs[i].xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, outputs[i].output);
        zxdg_output_v1_add_listener(outputs[i].xdg, &xdgListener, &outputs[i]);
    }
    wl_display_roundtrip(display);
    int status = 1;
    if (strcmp(argv[1], "list") == 0) {
        for (int i = 0; i < outputCount; ++i) {
            printf("%s\n", outputs[i].name);
        }
        status = 0;
    } else if (strcmp(argv[1], "set") == 0 && argc > 3 && gammaManager != NULL && readDump(argv[3])) {
        for (int i = 0; i < outputCount; ++i) {
            if (strcmp(outputs[i].name, argv[2]) == 0) {
                status = setGamma(display, outputs[i].output);
            }
        }
    }
    wl_display_disconnect(display);
    return status;
}
