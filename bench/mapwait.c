/* Starts a program and reports how long it took until the X server mapped its first top-level
 * window, from the server's own MapNotify event; then, after a pause, the program's resident
 * memory, and ends it.
 *   mapwait IDLE_MS PROGRAM [ARGS...]
 * Prints: "<microseconds to map> <VmRSS kB after IDLE_MS>". */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "display.h"

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static long resident_kb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: mapwait IDLE_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int idle_ms = atoi(argv[1]);
    xcb_connection_t *c = connect_display("mapwait");
    if (!c)
        return 2;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t *err = xcb_request_check(c, ck);
    if (err) {
        fprintf(stderr, "mapwait: cannot watch the root window\n");
        return 2;
    }

    const long long start = now_us();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    long long mapped = -1;
    xcb_generic_event_t *ev;
    while (mapped < 0 && (ev = xcb_wait_for_event(c))) {
        if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t *m = (const xcb_map_notify_event_t *)ev;
            if (m->event == screen->root && !m->override_redirect)
                mapped = now_us() - start;
        }
        free(ev);
    }
    usleep((useconds_t)idle_ms * 1000);
    const long rss = resident_kb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    xcb_disconnect(c);
    printf("%lld %ld\n", mapped, rss);
    return mapped < 0;
}
