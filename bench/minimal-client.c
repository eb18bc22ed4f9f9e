/* The least a gamma reader on XCB can do: connect, ask for the current
 * screen resources and the primary output, then the primary output's CRTC
 * and that CRTC's gamma, and read nothing else. The benchmark's baseline. */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/randr.h>

int main(void)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(NULL, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "minimal-client: cannot open the display\n");
        xcb_disconnect(c);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;

    const xcb_randr_get_screen_resources_current_cookie_t resourcesCookie =
        xcb_randr_get_screen_resources_current(c, root);
    const xcb_randr_get_output_primary_cookie_t primaryCookie = xcb_randr_get_output_primary(c, root);
    xcb_randr_get_screen_resources_current_reply_t* resources =
        xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, NULL);
    xcb_randr_get_output_primary_reply_t* primary = xcb_randr_get_output_primary_reply(c, primaryCookie, NULL);
    int status = 1;
    if (resources != NULL && primary != NULL) {
        xcb_randr_get_output_info_reply_t* output = xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, primary->output, resources->config_timestamp), NULL);
        if (output != NULL && output->crtc != XCB_NONE) {
            xcb_randr_get_crtc_gamma_reply_t* gamma =
                xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, output->crtc), NULL);
            status = gamma != NULL && gamma->size > 0 ? 0 : 1;
            free(gamma);
        }
        free(output);
    }
    free(primary);
    free(resources);
    xcb_disconnect(c);
    if (status != 0) {
        fprintf(stderr, "minimal-client: no gamma on the primary output's CRTC\n");
    }
    return status;
}
