/*
 * Talks to the X server over Qt's own xcb connection, to learn whether a compositor runs and to
 * put a window on all desktops. Both functions fetch the connection, then resolve a name to its
 * atom, and give up quietly when either is missing. No state is kept between calls.
 */
#include "platform/x11_window_hints.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace moravine {

namespace {

xcb_connection_t *x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name) {
    // The 0 lets the server create a name it does not know yet, so a missing reply means that the
    // request failed. Each call waits for one round trip.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

xcb_window_t rootWindow(xcb_connection_t *connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

}  // namespace

bool x11CompositingManagerRunning() {
    xcb_connection_t *connection = x11Connection();
    if (!connection) return false;
    // The default screen's number is not exposed; screen 0 is the one in
    // every setup this program meets (one X screen, several monitors).
    const xcb_atom_t selection = atom(connection, QByteArrayLiteral("_NET_WM_CM_S0"));
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void x11ShowOnAllDesktops(QWindow *window) {
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window) return;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t desktop = atom(connection, QByteArrayLiteral("_NET_WM_DESKTOP"));
    if (desktop == XCB_ATOM_NONE) return;
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    xcb_client_message_event_t event;
    // The whole event is sent, so the data words left unused must be zero too.
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = desktop;
    event.data.data32[0] = all;
    event.data.data32[1] = 1;  // from a normal application
    // Goes to the root window, where the window manager listens for such requests; for a mapped
    // window, changing the property alone is not a request.
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

}  // namespace moravine
