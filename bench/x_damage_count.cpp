// Counts what reaches the X server of one window, from outside the program
// that draws it: the DAMAGE extension's reports on the window, and the
// bursts they come in (reports less than 2 ms apart are one burst: one
// frame put on screen, whatever number of rectangles it took; two frames
// drawn 2 or 3 ms apart are two). The time of a report is the server's own
// (its timestamp, in milliseconds), not the time this program reads it: on
// a busy machine it may read the reports of several frames at once, which
// would count them as one.
//
//   bench_x_damage_count <window id>
//
// Prints "ready" once it watches the window; when its standard input ends
// (or reads a line), prints "damage events=<n> bursts=<n> seconds=<s>" for the
// time since "ready" and exits. Used by bench_player_render.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char *argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x, &xcb_damage_id);
    if (!extension || !extension->present) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 1;
    }
    std::unique_ptr<xcb_damage_query_version_reply_t, decltype(&std::free)> version(
        xcb_damage_query_version_reply(x, xcb_damage_query_version(x, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
                                       nullptr),
        &std::free);
    if (!version) return 1;
    const xcb_damage_damage_t damage = xcb_generate_id(x);
    // One report per rectangle drawn, each with the server's time: a report
    // only when the damage becomes non-empty (answered by emptying it)
    // would fold the frames drawn before this program answers into one.
    if (xcb_generic_error_t *error =
            xcb_request_check(x, xcb_damage_create_checked(x, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES))) {
        std::fprintf(stderr, "cannot watch window 0x%x (error %d)\n", window, error->error_code);
        std::free(error);
        return 1;
    }
    xcb_flush(x);
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    xcb_timestamp_t last = 0;
    long events = 0, bursts = 0;
    const uint8_t notify = extension->first_event + XCB_DAMAGE_NOTIFY;
    pollfd fds[2] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == notify) {
                // Server time in milliseconds (wrapping after 49 days).
                const xcb_timestamp_t now = reinterpret_cast<xcb_damage_notify_event_t *>(event)->timestamp;
                if (events == 0 || xcb_timestamp_t(now - last) >= 2) ++bursts;
                ++events;
                last = now;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(x)) break;
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("damage events=%ld bursts=%ld seconds=%.3f\n", events, bursts, seconds);
    std::fflush(stdout);
    xcb_damage_destroy(x, damage);
    xcb_disconnect(x);
    return 0;
}
