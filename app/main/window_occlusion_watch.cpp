#include "main/window_occlusion_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>

#ifdef MORAVINE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace moravine {

namespace {
constexpr char kOccludedProperty[] = "moravineOccluded";
constexpr char kWatchProperty[] = "moravineOcclusionWatch";
}  // namespace

bool WindowOcclusionWatch::install(QQuickWindow &window) {
#ifdef MORAVINE_HAVE_XCB
    if (window.property(kWatchProperty).toBool()) return true;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    // Keep what Qt selected and add the visibility changes.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes) return false;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    free(attributes);
    xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    auto *watch = new WindowOcclusionWatch(window);
    watch->_nativeId = id;
    window.setProperty(kWatchProperty, true);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

bool WindowOcclusionWatch::isOccluded(const QQuickWindow &window) { return window.property(kOccludedProperty).toBool(); }

WindowOcclusionWatch::WindowOcclusionWatch(QQuickWindow &window) : QObject(&window), _window(&window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowOcclusionWatch::~WindowOcclusionWatch() {
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

bool WindowOcclusionWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
#ifdef MORAVINE_HAVE_XCB
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Notices sent by a client (ours among them) carry the "sent" bit: they
    // say nothing about the window's real state.
    if (event->response_type & 0x80) return false;
    if (event->response_type == XCB_VISIBILITY_NOTIFY) {
        const auto *visibility = static_cast<const xcb_visibility_notify_event_t *>(message);
        if (visibility->window == _nativeId) setOccluded(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    } else if (event->response_type == XCB_UNMAP_NOTIFY) {
        // Really unmapped (minimised, hidden): Qt knows it is not exposed,
        // and mapped again later the window starts unobscured until told
        // otherwise.
        const auto *unmap = static_cast<const xcb_unmap_notify_event_t *>(message);
        if (unmap->window == _nativeId) {
            _drawingStopped = false;
            setOccluded(false);
        }
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

void WindowOcclusionWatch::setOccluded(bool occluded) {
    if (!_window || occluded == _occluded) return;
    _occluded = occluded;
    _window->setProperty(kOccludedProperty, occluded);
    if (QQuickItem *content = _window->contentItem()) content->setOpacity(occluded ? 0.0 : 1.0);
    // A transparent content alone still lets every change of an item draw a
    // frame (the clear and the swap of the whole window): not exposed, the
    // window draws none, and its animations run on a plain timer.
    if (occluded != _drawingStopped) {
        _drawingStopped = occluded;
        sendMappedNotice(!occluded);
    }
}

void WindowOcclusionWatch::sendMappedNotice(bool mapped) {
#ifdef MORAVINE_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !_nativeId) return;
    xcb_connection_t *connection = x11->connection();
    // Both notices are 32 bytes on the wire; sent with no event mask they go
    // to this client only.
    char notice[32];
    std::memset(notice, 0, sizeof notice);
    if (mapped) {
        auto *map = reinterpret_cast<xcb_map_notify_event_t *>(notice);
        map->response_type = XCB_MAP_NOTIFY;
        map->event = _nativeId;
        map->window = _nativeId;
    } else {
        auto *unmap = reinterpret_cast<xcb_unmap_notify_event_t *>(notice);
        unmap->response_type = XCB_UNMAP_NOTIFY;
        unmap->event = _nativeId;
        unmap->window = _nativeId;
    }
    xcb_send_event(connection, 0, _nativeId, XCB_EVENT_MASK_NO_EVENT, notice);
    xcb_flush(connection);
#else
    Q_UNUSED(mapped);
#endif
}

}  // namespace moravine
