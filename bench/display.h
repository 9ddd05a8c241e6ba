/* The benchmark probes' connection to the X server. */
#pragma once

#include <stdio.h>
#include <unistd.h>
#include <xcb/xcb.h>

/* Connects to $DISPLAY; NULL, with a line on standard error naming 'who', when it cannot. Xvfb
 * may still be tearing down the last run's client: it tries a few times. */
static xcb_connection_t *connect_display(const char *who)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        xcb_connection_t *c = xcb_connect(NULL, NULL);
        if (!xcb_connection_has_error(c))
            return c;
        xcb_disconnect(c);
        usleep(20000);
    }
    fprintf(stderr, "%s: cannot open the display\n", who);
    return NULL;
}
