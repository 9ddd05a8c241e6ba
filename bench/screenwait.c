/* Starts a program and reports when the screen stopped changing: the time from exec to the last
 * drawing the X server saw before QUIET_MS passed with none (the DAMAGE extension on the root
 * window, which sees every window's drawing), then ends the program.
 *   screenwait [--shot FILE.ppm] QUIET_MS TIMEOUT_MS PROGRAM [ARGS...]
 * Prints: "<ms to the last change> <ms to the first change> <changes seen> <hash of the screen>";
 * the hash tells a picture on the screen from another; --shot also writes the screen as it was
 * then. Exits 1 when nothing changed in time, or
 * the program ended without changing anything (a viewer that refused the file). */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "display.h"

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* FNV-1a over the root window's pixels, as the server has them now; written to 'shot' (a PPM)
 * when given. */
static uint64_t screen_hash(xcb_connection_t *c, const xcb_screen_t *screen, const char *shot)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                         screen->height_in_pixels, ~0u), NULL);
    uint64_t hash = 14695981039346656037ull;
    if (!image)
        return 0;
    const uint8_t *data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    for (int i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    FILE *out = shot ? fopen(shot, "wb") : NULL;
    if (out && length >= width * height * 4) {
        /* A 24-bit screen keeps 4 bytes a pixel, blue first. */
        fprintf(out, "P6\n%d %d\n255\n", width, height);
        for (int i = 0; i < width * height; ++i) {
            const uint8_t rgb[3] = {data[4 * i + 2], data[4 * i + 1], data[4 * i]};
            fwrite(rgb, 1, 3, out);
        }
    }
    if (out)
        fclose(out);
    free(image);
    return hash;
}

int main(int argc, char **argv)
{
    const char *shot = NULL;
    if (argc > 2 && strcmp(argv[1], "--shot") == 0) {
        shot = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: screenwait [--shot FILE.ppm] QUIET_MS TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const double quiet = atof(argv[1]);
    const double timeout = atof(argv[2]);
    xcb_connection_t *c = connect_display("screenwait");
    if (!c)
        return 2;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        fprintf(stderr, "screenwait: the X server has no DAMAGE extension\n");
        return 2;
    }
    free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), NULL));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_damage_damage_t watch = xcb_generate_id(c);
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_damage_create_checked(c, watch, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES));
    if (error) {
        fprintf(stderr, "screenwait: cannot watch the screen\n");
        return 2;
    }
    const int damage_notify = damage->first_event + XCB_DAMAGE_NOTIFY;
    /* Whatever the last client left behind is not this run's. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    for (xcb_generic_event_t *event; (event = xcb_poll_for_event(c));)
        free(event);

    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    double first = -1, last = -1;
    long changes = 0;
    int ended = 0;
    struct pollfd server = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        xcb_generic_event_t *event;
        while ((event = xcb_poll_for_event(c))) {
            if ((event->response_type & 0x7f) == damage_notify) {
                last = now_ms() - start;
                if (first < 0)
                    first = last;
                ++changes;
            }
            free(event);
        }
        if (xcb_connection_has_error(c))
            break;
        if (!ended && waitpid(pid, NULL, WNOHANG) == pid)
            ended = 1;
        if (ended && last < 0)
            break;
        const double elapsed = now_ms() - start;
        const double until = last < 0 ? timeout : (last + quiet < timeout ? last + quiet : timeout);
        if (elapsed >= until)
            break;
        /* Short waits while nothing has changed yet, to see the program end. */
        const double wait = last < 0 && until - elapsed > 20 ? 20 : until - elapsed;
        poll(&server, 1, (int)wait + 1);
    }
    const uint64_t hash = screen_hash(c, screen, shot);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, NULL, 0);
    }
    xcb_damage_destroy(c, watch);
    xcb_disconnect(c);
    printf("%.3f %.3f %ld %016llx\n", last, first, changes, (unsigned long long)hash);
    return last < 0;
}
