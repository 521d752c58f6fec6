#include "features/player/presentation/window_exposure.h"

#include <QEvent>

namespace moravine {

WindowExposure::WindowExposure(QObject *parent) : QObject(parent) {}

bool WindowExposure::isShown(const QWindow *window) {
    return window && window->isVisible() && window->isExposed() && window->visibility() != QWindow::Minimized;
}

void WindowExposure::setItem(QQuickItem *item) {
    if (item == _item) return;
    disconnect(_itemWindowConnection);
    _item = item;
    if (item) _itemWindowConnection = connect(item, &QQuickItem::windowChanged, this, &WindowExposure::watchWindow);
    watchWindow(item ? item->window() : nullptr);
    Q_EMIT itemChanged();
}

void WindowExposure::watchWindow(QQuickWindow *window) {
    if (window != _window) {
        if (_window) _window->removeEventFilter(this);
        disconnect(_visibilityConnection);
        _window = window;
        if (window) {
            // Exposure changes reach the window as expose events only.
            window->installEventFilter(this);
            _visibilityConnection = connect(window, &QWindow::visibilityChanged, this, &WindowExposure::update);
        }
    }
    update();
}

bool WindowExposure::eventFilter(QObject *watched, QEvent *event) {
    // The window's exposed state is set before the event is delivered.
    if (watched == _window && event->type() == QEvent::Expose) update();
    return QObject::eventFilter(watched, event);
}

void WindowExposure::update() {
    const bool shown = isShown(_window);
    if (shown == _shown) return;
    _shown = shown;
    Q_EMIT shownChanged();
}

}  // namespace moravine
