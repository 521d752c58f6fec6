#include "main/window_occlusion_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>

#ifdef MORAVINE_HAVE_XCB
#include <xcb/xcb.h>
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
    if ((event->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
        const auto *visibility = static_cast<const xcb_visibility_notify_event_t *>(message);
        if (visibility->window == _nativeId) setOccluded(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    } else if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY) {
        // Mapped again later, the window starts unobscured until told otherwise.
        const auto *unmap = static_cast<const xcb_unmap_notify_event_t *>(message);
        if (unmap->window == _nativeId) setOccluded(false);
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
}

}  // namespace moravine
