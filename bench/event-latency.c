/* The time from a display event to the ramp that a running `kelvara /KEEP`
 * restores, on XCB. Each sample spoils the gamma of the CRTC of the first
 * output that shows a picture (a gamma set alone sends no RandR event), then
 * sets that CRTC to another mode of its output (RandR's CRTC and screen
 * change events follow), and reads the CRTC's gamma every 0.2 ms until it
 * holds again the ramp it held at the start. The clock starts just before
 * the mode set is sent. The modes alternate, so an even count ends on the
 * first one; between samples it waits PAUSE_MS, so that /KEEP's check after
 * its settling time has passed. One line per sample: the milliseconds, or
 * "timeout" after 5 s. Usage: event-latency SAMPLES PAUSE_MS */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/randr.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms)
{
    const struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
    nanosleep(&t, NULL);
}

/* The CRTC's gamma, red then green then blue; null on failure. */
static uint16_t* read_gamma(xcb_connection_t* c, xcb_randr_crtc_t crtc, int* size)
{
    xcb_randr_get_crtc_gamma_reply_t* reply =
        xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtc), NULL);
    if (reply == NULL) {
        return NULL;
    }
    *size = reply->size;
    uint16_t* levels = malloc(3 * (size_t)reply->size * sizeof *levels);
    memcpy(levels, xcb_randr_get_crtc_gamma_red(reply), reply->size * sizeof *levels);
    memcpy(levels + reply->size, xcb_randr_get_crtc_gamma_green(reply), reply->size * sizeof *levels);
    memcpy(levels + 2 * reply->size, xcb_randr_get_crtc_gamma_blue(reply), reply->size * sizeof *levels);
    free(reply);
    return levels;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: event-latency SAMPLES PAUSE_MS\n");
        return 2;
    }
    const int samples = atoi(argv[1]);
    const double pause = atof(argv[2]);
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "event-latency: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;

    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), NULL);
    if (resources == NULL) {
        fprintf(stderr, "event-latency: no screen resources\n");
        return 1;
    }
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const xcb_randr_mode_info_t* modeInfos = xcb_randr_get_screen_resources_current_modes(resources);
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources);
    xcb_randr_output_t output = XCB_NONE;
    xcb_randr_get_crtc_info_reply_t* crtcInfo = NULL;
    xcb_randr_crtc_t crtc = XCB_NONE;
    xcb_randr_mode_t modes[2] = {XCB_NONE, XCB_NONE};
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources) && crtc == XCB_NONE; ++i) {
        xcb_randr_get_output_info_reply_t* info = xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), NULL);
        if (info != NULL && info->crtc != XCB_NONE) {
            crtcInfo = xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, info->crtc, resources->config_timestamp), NULL);
            const xcb_randr_mode_t* outputModes = xcb_randr_get_output_info_modes(info);
            /* Another mode that fits in the CRTC's present size, so that the screen need not grow. */
            for (int m = 0; crtcInfo != NULL && m < info->num_modes && modes[1] == XCB_NONE; ++m) {
                for (int k = 0; k < modeCount; ++k) {
                    if (modeInfos[k].id == outputModes[m] && outputModes[m] != crtcInfo->mode &&
                        modeInfos[k].width <= crtcInfo->width && modeInfos[k].height <= crtcInfo->height) {
                        modes[1] = outputModes[m];
                    }
                }
            }
            if (crtcInfo != NULL && modes[1] != XCB_NONE) {
                output = outputs[i];
                crtc = info->crtc;
                modes[0] = crtcInfo->mode;
            }
        }
        free(info);
    }
    if (crtc == XCB_NONE) {
        fprintf(stderr, "event-latency: no output with a CRTC and a second mode\n");
        return 1;
    }

    int size = 0;
    uint16_t* kept = read_gamma(c, crtc, &size);
    if (kept == NULL || size == 0) {
        fprintf(stderr, "event-latency: the CRTC has no gamma\n");
        return 1;
    }
    uint16_t* spoiled = malloc(3 * (size_t)size * sizeof *spoiled);
    for (int i = 0; i < 3 * size; ++i) {
        spoiled[i] = (uint16_t)(65535 - kept[i]);
    }

    int status = 0;
    for (int sample = 0; sample < samples; ++sample) {
        free(xcb_request_check(c, xcb_randr_set_crtc_gamma_checked(c, crtc, (uint16_t)size, spoiled, spoiled + size,
                                                                     spoiled + 2 * size)));
        xcb_randr_get_screen_resources_current_reply_t* current =
            xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), NULL);
        const double start = now_ms();
        xcb_randr_set_crtc_config_reply_t* set = xcb_randr_set_crtc_config_reply(
            c,
            xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, current->config_timestamp, crtcInfo->x, crtcInfo->y,
                                      modes[(sample + 1) % 2], crtcInfo->rotation, 1, &output),
            NULL);
        if (set == NULL || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) {
            fprintf(stderr, "event-latency: the mode set failed\n");
            return 1;
        }
        free(set);
        free(current);
        double elapsed = -1;
        while (now_ms() - start < 5000) {
            int readSize = 0;
            uint16_t* levels = read_gamma(c, crtc, &readSize);
            const int restored = levels != NULL && readSize == size && memcmp(levels, kept, 6 * (size_t)size) == 0;
            free(levels);
            if (restored) {
                elapsed = now_ms() - start;
                break;
            }
            sleep_ms(0.2);
        }
        if (elapsed < 0) {
            printf("timeout\n");
            status = 1;
        } else {
            printf("%.3f\n", elapsed);
        }
        fflush(stdout);
        sleep_ms(pause);
    }
    free(kept);
    free(spoiled);
    free(crtcInfo);
    free(resources);
    xcb_disconnect(c);
    return status;
}
