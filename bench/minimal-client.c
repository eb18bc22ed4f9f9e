/* The least an XCB program can do for each job that kelvara does, the
 * benchmark's floors. Each mode makes the round trips its job needs and no
 * more, each batch at once:
 *   list           the primary output's name (kelvara /LIST: the head, the
 *                  monitor's name for its profile, 256 lines of zeros)
 *   monitors       every output, and the CRTC and gamma size of each that
 *                  shows a picture, one line each (kelvara /MONITORS)
 *   write FILE     the primary's CRTC gamma saved to FILE as kelvara saves:
 *                  a new file flushed, then moved over FILE (kelvara /WRITE)
 *   check FILE     FILE's 1536 bytes beside the primary's CRTC gamma
 *                  (kelvara /CHECK)
 *   set FILE       FILE's 1536 bytes set on the primary's CRTC and read back
 *                  (kelvara /SET)
 * No argument reads the primary's CRTC gamma. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/randr.h>

enum { kEntries = 256, kDumpBytes = 3 * kEntries * 2 };

static int Fail(const char* what)
{
    fprintf(stderr, "minimal-client: %s\n", what);
    return 1;
}

static int ReadDump(const char* file, uint16_t planes[3][kEntries])
{
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const ssize_t got = read(fd, planes, kDumpBytes);
    close(fd);
    return got == kDumpBytes;
}

static int SaveDump(const char* file, const uint16_t planes[3][kEntries])
{
    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.minimal-client.tmp", file);
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return 0;
    }
    const int written = write(fd, planes, kDumpBytes) == kDumpBytes && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary, file) != 0) {
        unlink(temporary);
        return 0;
    }
    return 1;
}

/* The gamma reply as 256 entries a plane (the dummy's CRTCs have 256). */
static int PlanesOf(xcb_randr_get_crtc_gamma_reply_t* gamma, uint16_t planes[3][kEntries])
{
    if (gamma == NULL || gamma->size != kEntries) {
        return 0;
    }
    memcpy(planes[0], xcb_randr_get_crtc_gamma_red(gamma), sizeof planes[0]);
    memcpy(planes[1], xcb_randr_get_crtc_gamma_green(gamma), sizeof planes[1]);
    memcpy(planes[2], xcb_randr_get_crtc_gamma_blue(gamma), sizeof planes[2]);
    return 1;
}

static int ListMonitors(xcb_connection_t* c, xcb_randr_get_screen_resources_current_reply_t* resources)
{
    const int outputCount = resources->num_outputs;
    const int crtcCount = resources->num_crtcs;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources);
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
    xcb_randr_get_output_info_cookie_t outputCookies[64];
    xcb_randr_get_crtc_info_cookie_t crtcCookies[64];
    xcb_randr_get_crtc_gamma_size_cookie_t sizeCookies[64];
    if (outputCount > 64 || crtcCount > 64) {
        return 0;
    }
    for (int i = 0; i < outputCount; ++i) {
        outputCookies[i] = xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp);
    }
    for (int i = 0; i < crtcCount; ++i) {
        crtcCookies[i] = xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp);
        sizeCookies[i] = xcb_randr_get_crtc_gamma_size(c, crtcs[i]);
    }
    xcb_randr_get_crtc_info_reply_t* crtcReplies[64];
    xcb_randr_get_crtc_gamma_size_reply_t* sizeReplies[64];
    for (int i = 0; i < crtcCount; ++i) {
        crtcReplies[i] = xcb_randr_get_crtc_info_reply(c, crtcCookies[i], NULL);
        sizeReplies[i] = xcb_randr_get_crtc_gamma_size_reply(c, sizeCookies[i], NULL);
    }
    int number = 0;
    for (int i = 0; i < outputCount; ++i) {
        xcb_randr_get_output_info_reply_t* output = xcb_randr_get_output_info_reply(c, outputCookies[i], NULL);
        for (int k = 0; output != NULL && output->crtc != XCB_NONE && k < crtcCount; ++k) {
            if (crtcs[k] == output->crtc && crtcReplies[k] != NULL && sizeReplies[k] != NULL) {
                printf("%d: %.*s %ux%u+%d+%d gamma %u \r\n", ++number, xcb_randr_get_output_info_name_length(output),
                       (const char*)xcb_randr_get_output_info_name(output), crtcReplies[k]->width,
                       crtcReplies[k]->height, crtcReplies[k]->x, crtcReplies[k]->y, sizeReplies[k]->size);
            }
        }
        free(output);
    }
    for (int i = 0; i < crtcCount; ++i) {
        free(crtcReplies[i]);
        free(sizeReplies[i]);
    }
    return 1;
}

static int Job(xcb_connection_t* c, xcb_window_t root, const char* mode, const char* file)
{
    uint16_t filePlanes[3][kEntries];
    if ((strcmp(mode, "check") == 0 || strcmp(mode, "set") == 0) && !ReadDump(file, filePlanes)) {
        return Fail("cannot read the dump");
    }
    const xcb_randr_get_screen_resources_current_cookie_t resourcesCookie =
        xcb_randr_get_screen_resources_current(c, root);
    const xcb_randr_get_output_primary_cookie_t primaryCookie = xcb_randr_get_output_primary(c, root);
    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, NULL);
    xcb_randr_get_output_primary_reply_t* primary = xcb_randr_get_output_primary_reply(c, primaryCookie, NULL);
    int done = 0;
    if (resources != NULL && strcmp(mode, "monitors") == 0) {
        done = ListMonitors(c, resources);
    } else if (resources != NULL && primary != NULL) {
        xcb_randr_get_output_info_reply_t* output = xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, primary->output, resources->config_timestamp), NULL);
        uint16_t planes[3][kEntries];
        if (output != NULL && output->crtc != XCB_NONE && strcmp(mode, "list") == 0) {
            printf("Used monitor: %.*s \r\n", xcb_randr_get_output_info_name_length(output),
                   (const char*)xcb_randr_get_output_info_name(output));
            for (int i = 0; i < kEntries; ++i) {
                printf("%d: 0 - 0 - 0 \r\n", i);
            }
            done = 1;
        } else if (output != NULL && output->crtc != XCB_NONE && strcmp(mode, "set") == 0) {
            xcb_randr_get_crtc_gamma_size_reply_t* size =
                xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, output->crtc), NULL);
            if (size != NULL && size->size == kEntries) {
                /* The read back comes after the set is done: it is its answer. */
                xcb_randr_set_crtc_gamma(c, output->crtc, kEntries, filePlanes[0], filePlanes[1], filePlanes[2]);
                xcb_randr_get_crtc_gamma_reply_t* gamma =
                    xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, output->crtc), NULL);
                done = PlanesOf(gamma, planes) && memcmp(planes, filePlanes, kDumpBytes) == 0;
                free(gamma);
            }
            free(size);
        } else if (output != NULL && output->crtc != XCB_NONE) {
            xcb_randr_get_crtc_gamma_reply_t* gamma =
                xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, output->crtc), NULL);
            done = PlanesOf(gamma, planes);
            free(gamma);
            if (done && strcmp(mode, "write") == 0) {
                done = SaveDump(file, (const uint16_t(*)[kEntries])planes);
            } else if (done && strcmp(mode, "check") == 0) {
                printf("%s\r\n", memcmp(planes, filePlanes, kDumpBytes) == 0 ? "agrees" : "differs");
            }
        }
        free(output);
    }
    free(primary);
    free(resources);
    return done ? 0 : Fail("the job could not be done on the primary output's CRTC");
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "read";
    const int needsFile = strcmp(mode, "write") == 0 || strcmp(mode, "check") == 0 || strcmp(mode, "set") == 0;
    if ((needsFile && argc != 3) || (!needsFile && argc > 2)) {
        return Fail("usage: minimal-client [list | monitors | write FILE | check FILE | set FILE]");
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return Fail("cannot open the display");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const int status = Job(c, screens.data->root, mode, needsFile ? argv[2] : NULL);
    xcb_disconnect(c);
    return status;
}
